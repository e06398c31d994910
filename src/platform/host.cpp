/*
 * Supplies what File, Directory and Host do where a host does not override them, built from the
 * calls it must implement. Host::openDirectory hands out a directory that turns each name into a
 * path and calls back into the same host, and Host::openTextFile serves a text that readTextFile
 * has read whole. A directory that failed to open can be stood in for by an object that repeats
 * the failure, so callers need no separate path for it.
 */
#include "platform/host.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_path.h"

namespace histsweep {
namespace {

// A whole text read beforehand, served a piece at a time.
class WholeTextSource final : public TextSource {
 public:
  explicit WholeTextSource(std::string text) : text_(std::move(text)) {}
  // position_ never passes the size of the text, so the subtraction cannot wrap; once all is
  // handed out, *got is 0 and nothing is copied.
  Status read(char* buffer, std::size_t capacity, std::size_t* got) override {
    *got = std::min(capacity, text_.size() - position_);
    std::copy_n(text_.data() + position_, *got, buffer);
    position_ += *got;
    return Status::ok();
  }

 private:
  std::string text_;
  std::size_t position_ = 0;
};

// A directory whose names are reached through the host's calls on its path joined with each
// name: for hosts that hold no directory open themselves.
class PathDirectory final : public Directory {
 public:
  // Only a reference to the host is kept, so the host must outlive the directory.
  PathDirectory(Host& host, std::string path) : host_(host), path_(std::move(path)) {}

  const std::string& path() const override { return path_; }
  Status lookUpName(const std::string& name, NameInfo* info) override {
    return host_.lookUpName(at(name), info);
  }
  Status openFile(const std::string& name, FileMode mode, std::unique_ptr<File>* file) override {
    return host_.openFile(at(name), mode, file);
  }
  Status renameFile(const std::string& from, const std::string& to) override {
    return host_.renameFile(at(from), at(to));
  }
  Status exchangeFiles(const std::string& a, const std::string& b) override {
    return host_.exchangeFiles(at(a), at(b));
  }
  Status removeFile(const std::string& name) override { return host_.removeFile(at(name)); }
  Status sync() override { return host_.syncDirectory(path_); }

 private:
  std::string at(const std::string& name) const { return directoryEntryPath(path_, name); }

  Host& host_;
  const std::string path_;
};

// Every call fails as the opening of the directory failed: with its system error, named as the
// call on the path joined with the name would be; a refusal of the opening is every call's.
class UnopenedDirectory final : public Directory {
 public:
  // errorNumber_ is worked out from the member opening_, as the parameter has been moved from by
  // then. This relies on opening_ being declared before errorNumber_. A failure without a system
  // error number counts as EIO.
  UnopenedDirectory(std::string path, Status opening)
      : path_(std::move(path)),
        opening_(std::move(opening)),
        errorNumber_(opening_.errorNumber() != 0 ? opening_.errorNumber() : EIO) {}

  const std::string& path() const override { return path_; }
  Status lookUpName(const std::string& name, NameInfo* info) override {
    *info = NameInfo{};
    // A refusal is reported even if it carries one of these numbers, since it does not tell that
    // the name is free.
    const bool nothingThere = errorNumber_ == ENOENT || errorNumber_ == ENOTDIR;
    return nothingThere && !opening_.isRefusal() ? Status::ok() : failure("looking up", at(name));
  }
  Status openFile(const std::string& name, FileMode, std::unique_ptr<File>*) override {
    return failure("opening", at(name));
  }
  Status renameFile(const std::string& from, const std::string& to) override {
    return failure("renaming", at(from) + " to " + at(to));
  }
  Status exchangeFiles(const std::string& a, const std::string& b) override {
    return failure("exchanging", at(a) + " and " + at(b));
  }
  Status removeFile(const std::string& name) override { return failure("removing", at(name)); }
  Status sync() override { return failure("opening the directory", path_); }
  // Overridden, like mayRemoveName, because the defaults in Directory answer ok and would tell a
  // caller that names here can be changed.
  Status mayChangeNames() override { return failure("opening the directory", path_); }
  Status mayRemoveName(const std::string&) override {
    return failure("opening the directory", path_);
  }

 private:
  std::string at(const std::string& name) const { return directoryEntryPath(path_, name); }
  Status failure(std::string_view operation, const std::string& named) const {
    return opening_.isRefusal() ? opening_ : hostFailure(operation, named, errorNumber_);
  }

  const std::string path_;
  const Status opening_;
  const int errorNumber_;
};

}  // namespace

// Stops asking at the first failure, yet still copies the last three fields, which are zero if
// attributes() was never reached; the facts count only when the status is ok. File::facts calls
// this very version by its qualified name, so an override that answers from the opening does not
// serve it.
Status File::openedFacts(FileFacts* facts) {
  FileAttributes attributes;
  Status status = identity(&facts->id);
  if (status.isOk()) status = size(&facts->size);
  // The local variable hides the method of the same name, hence this->.
  if (status.isOk()) status = this->attributes(&attributes);
  facts->owner = attributes.owner;
  facts->group = attributes.group;
  facts->permissions = attributes.permissions;
  return status;
}

Status File::extendedAttributes(std::vector<ExtendedAttribute>* extended) {
  FileAttributes attributes;
  Status status = this->attributes(&attributes);
  *extended = std::move(attributes.extended);
  // The caller's list is replaced on failure too, so it holds nothing from before the call.
  return status;
}

Status Directory::listNames(std::vector<ListedName>* names) {
  // Cleared before failing, so that a reused list does not keep the names of another directory.
  names->clear();
  return hostFailure("listing", path(), EOPNOTSUPP);
}

std::string directoryEntryPath(const std::string& directory, const std::string& name) {
  // "mail" and "dupes" give "mail\dupes", "mail/" and "dupes" give "mail/dupes", and an empty
  // directory gives just "dupes".
  if (directory.empty() || directory.back() == '\\' || directory.back() == '/') {
    return directory + name;
  }
  return directory + '\\' + name;
}

Status Directory::syncFileSystem() {
  return hostFailure("making the files on the file system of", path(), EOPNOTSUPP);
}

std::unique_ptr<Directory> unopenedDirectory(std::string path, const Status& opening) {
  return std::make_unique<UnopenedDirectory>(std::move(path), opening);
}

Status Host::openDirectory(const std::string& path, std::unique_ptr<Directory>* directory) {
  EntryKind kind = EntryKind::none;
  Status status = entryKind(path, &kind);
  if (!status.isOk()) return status;
  // entryKind reports a missing path as ok with kind none, so the error is made here. The two
  // numbers matter: unopenedDirectory takes either as nothing being there when a name is looked
  // up. *directory is set only on success.
  if (kind != EntryKind::directory) {
    return hostFailure("opening the directory", path, kind == EntryKind::none ? ENOENT : ENOTDIR);
  }
  *directory = std::make_unique<PathDirectory>(*this, path);
  return Status::ok();
}

Status Host::openTextFile(const std::string& path, std::unique_ptr<TextSource>* source,
                          FileId* id) {
  std::string text;
  Status status = readTextFile(path, &text, id);
  if (status.isOk()) *source = std::make_unique<WholeTextSource>(std::move(text));
  return status;
}

Status File::copyTo(File& target, std::uint64_t fromOffset, std::uint64_t toOffset,
                    std::uint64_t length) {
  // At most 1 MiB is held at a time: 2500000 bytes go as two chunks of 1048576 and one of 402848.
  // A length of 0 makes an empty buffer and skips the loop.
  std::vector<std::uint8_t> buffer(
      static_cast<std::size_t>(std::min<std::uint64_t>(length, std::uint64_t{1} << 20)));
  while (length > 0) {
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
    std::size_t got = 0;
    Status status = readAt(fromOffset, buffer.data(), chunk, &got);
    if (!status.isOk()) return status;
    // Without this check a source that ends early would loop forever, as length would no longer
    // shrink. What was copied before stays in the target.
    if (got == 0) return Status::systemError("copying past the end of a file", EIO);
    status = target.writeAt(toOffset, buffer.data(), got);
    if (!status.isOk()) return status;
    // Advances by what was read, not by the chunk, so a short read is carried on from where it
    // stopped.
    fromOffset += got;
    toOffset += got;
    length -= got;
  }
  return Status::ok();
}

}  // namespace histsweep
