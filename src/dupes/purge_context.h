// What the purges of one run share: the host, the dupe directory every name is reached through,
// what is known of that directory (its names, as one listing of it found them, and its inode
// flags, each asked once), and how a run purges: writing, or only predicting.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "dupes/purge.h"
#include "platform/host.h"

namespace histsweep::purging {

class PurgeRun;

// The run of `mode` (purge_run.h): the one that carries purges out, or the one that predicts them.
std::shared_ptr<PurgeRun> purgeRunFor(PurgeMode mode);

class PurgeContext {
 public:
  // The purges in `directory` that `run` carries out, or only predicts: chosen once, at the start.
  PurgeContext(Host& host, Directory& directory, std::shared_ptr<PurgeRun> run)
      : host_(host), directory_(directory), run_(std::move(run)) {}
  PurgeContext(const PurgeContext&) = delete;
  PurgeContext& operator=(const PurgeContext&) = delete;

  Host& host() { return host_; }
  Directory& directory() { return directory_; }
  PurgeRun& run() { return *run_; }

  // Lists the directory once, so that lookUp answers for a name the listing did not find without
  // asking; where the directory cannot be listed, lookUp asks for every name.
  void listNames();
  // Forgets the listing: what it found may be out of date (the purge waited for a lock).
  void forgetNames() { names_.reset(); }
  // What stands at `name`: nothing, where the listing did not find it; otherwise what the
  // directory answers now.
  Status lookUp(const std::string& name, NameInfo* info);
  // What kind of name stands at `name`: as the listing found it, where it told; otherwise as
  // lookUp answers.
  Status kindAt(const std::string& name, NameKind* kind);
  // The dupe directory's inode flags, read once.
  Status directoryFlags(std::uint32_t* flags);
  // Whether the directory's flags are those a file made in it inherits from, as far as the host
  // tells: only where the directory could be read (listed).
  bool knowsInheritedFlags() const { return listed_; }
  // The path of `name` in the dupe directory, as the configuration writes it.
  std::string pathOf(const std::string& name) const {
    return directoryEntryPath(directory_.path(), name);
  }
  const std::string& directoryPath() const { return directory_.path(); }

 private:
  Host& host_;
  Directory& directory_;
  const std::shared_ptr<PurgeRun> run_;
  std::optional<std::unordered_map<std::string, NameKind>> names_;
  std::optional<std::uint32_t> directoryFlags_;
  bool listed_ = false;
};

}  // namespace histsweep::purging
