// The purge's second step: writing the new files under their temporary names. Nothing is
// written until it must be: a history whose packs are all kept, and an index that already lists
// the kept packs, are never written at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dupes/dupe_file.h"
#include "platform/buffered_file.h"
#include "platform/host.h"

namespace histsweep::purging {

// The temporary file of a new history or index, made at its first use under `name` in the dupe
// directory: exclusively, so that no name that stands there, a symbolic link above all, is ever
// opened for writing. Until its data is written it stays the purging user's, with the
// permissions createNew gives; right after it is made, before its first byte, it takes the inode
// flags of `model` (the file it will replace; the history for an index made where none stood)
// that a new file can take. A leftover of an
// interrupted purge that stands there (`leftover`, a regular file the purge has looked at) is an
// unfinished copy and goes first.
class TemporaryFile {
 public:
  TemporaryFile(Directory& directory, const std::string& name, File& model, bool leftover)
      : directory_(directory), name_(name), model_(model), leftover_(leftover) {}

  // Makes the file unless it was made already. A flag the file system does not give a new
  // file, or a file system without flags, is passed over; the other flags are given.
  Status create();

  // Gives the made file, once its data is written and before it is made durable, the owner,
  // group, extended attributes and permissions that `model` had when the file was made, in the
  // order File::setAttributes gives them, and reads them back: the system may drop a set-ID bit
  // without an error (one that the purging user may not set, or that a write or a change of
  // owner clears). Permissions that come out other than the old ones give a refusal that says
  // which bit could not be kept.
  Status keepAttributes();

  // Whether this purge made the file, and which file it is.
  bool created() const { return created_; }
  const FileId& id() const { return id_; }
  // The open file, from create() on until it is taken.
  File& file() { return *file_; }
  std::unique_ptr<File> take() { return std::move(file_); }

 private:
  Status keepInodeFlags(std::uint32_t modelFlags);

  Directory& directory_;
  const std::string& name_;
  File& model_;
  const bool leftover_;
  bool created_ = false;
  FileId id_;
  FileAttributes attributes_;  // of the model, to be given once the data is written
  std::unique_ptr<File> file_;
};

// The new history. As long as every pack so far is kept, the new file would begin exactly as
// the old one does, so nothing is written; the first dropped pack makes the temporary file, with
// the common beginning copied in the kernel. An unchanged history is never written at all. An
// output that does not write only follows where the kept bytes would go.
class HistoryOutput {
 public:
  // `leftover` says that a regular file stands at the temporary name.
  HistoryOutput(Directory& directory, File& history, const std::string& temporaryName,
                std::uint64_t headerSize, bool writes, bool leftover)
      : history_(history),
        temporary_(directory, temporaryName, history, leftover),
        position_(headerSize),
        headerSize_(headerSize),
        writes_(writes) {}

  std::uint64_t position() const { return position_; }
  const TemporaryFile& temporary() const { return temporary_; }

  // Kept bytes that stood at `inputOffset` of the old history.
  Status keep(std::uint64_t inputOffset, const std::uint8_t* data, std::size_t size);

  // Writes the header, with the count of the kept packs, gives the file the old history's
  // attributes (TemporaryFile::keepAttributes) and takes its lock, so that no writer reaches it
  // once it stands under the history's name until the purge is done. The open and locked file
  // goes to *locked, to be made durable by the commit.
  Status finish(const DupeHeader& header, std::unique_ptr<File>* locked);

 private:
  // Makes the temporary file with the common beginning of old and new history in it.
  Status create();

  File& history_;
  TemporaryFile temporary_;
  std::uint64_t position_;  // where the next kept byte goes
  std::uint64_t headerSize_;
  const bool writes_;
  std::uint64_t writtenBack_ = 0;  // bytes before this have been handed to the device
};

// The new index: the kept packs' positions in the new history, compared on the way with the
// index as it is, and written to the temporary index file only when they differ. An output that
// does not write only compares.
class IndexOutput {
 public:
  // The new index file takes the attributes of the old one, or of `history` when there is no
  // old index, whose first `oldSize` bytes are compared; `leftover` says that a regular file
  // stands at the temporary name.
  IndexOutput(Directory& directory, File* oldIndex, std::uint64_t oldSize, File& history,
              const std::string& temporaryName, bool writes, bool leftover)
      : temporary_(directory, temporaryName, oldIndex != nullptr ? *oldIndex : history, leftover),
        writes_(writes) {
    if (oldIndex != nullptr) old_.emplace(*oldIndex, 0, kReadBufferSize, oldSize);
  }

  // Adds the position of a kept pack. One that an index offset cannot hold is written as its
  // low 32 bits, as the format allows.
  Status add(std::uint64_t offset);

  // Whether the index as it is lists exactly the offsets added, and nothing more.
  Status matchesOld(bool* matches);

  // Writes what is left and gives the file its attributes (TemporaryFile::keepAttributes); the
  // file stays open for the commit to make it durable and close it.
  Status finish();
  // Makes the file that finish() wrote durable; ok when there is none.
  Status syncFile();
  // Closes the file that finish() wrote, once; ok when there is none.
  Status closeFile();
  // Lets go of what the comparison with the old index read, once the scan is done.
  void doneReading() { old_.reset(); }

  // Whether a kept pack begins where an index offset cannot point.
  bool beyondLimit() const { return beyondLimit_; }

  // A large index is written even when it turns out not to be needed.
  const TemporaryFile& temporary() const { return temporary_; }

 private:
  Status oldHolds(std::uint64_t offset, bool* holds);
  Status flush();

  TemporaryFile temporary_;
  const bool writes_;
  bool beyondLimit_ = false;
  std::optional<BufferedReader> old_;
  bool matchesOld_ = true;
  std::vector<std::uint8_t> pending_;
  std::uint64_t written_ = 0;
  bool finished_ = false;  // finish() wrote the file, which is open until closeFile()
};

}  // namespace histsweep::purging
