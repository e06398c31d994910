#include "dupes/purge.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include "dupes/dupe_file.h"
#include "dupes/dupe_file_names.h"
#include "dupes/history_lock.h"
#include "dupes/little_endian.h"
#include "platform/buffered_file.h"
#include "platform/host_path.h"

namespace histsweep {
namespace {

constexpr std::size_t kChunkSize = std::size_t{1} << 20;
// Written bytes are handed to the device this often, so the final fsync has little left to do.
constexpr std::uint64_t kWritebackStep = std::uint64_t{8} << 20;
constexpr std::uint32_t kSecondsPerDay = 86400;
// New index offsets held in memory before they go to the temporary index file.
constexpr std::size_t kIndexBufferSize = 64 * 1024;

// Whether a pack is kept: its age (now - created) is below the limit (dupeHistory days), both
// in unsigned 32-bit arithmetic, or it was created after now and so is not old at all.
bool isKept(std::uint32_t created, std::int64_t now, std::int32_t dupeHistory) {
  if (static_cast<std::int64_t>(created) > now) return true;
  const std::uint32_t age = static_cast<std::uint32_t>(now) - created;
  return age < purgeAgeLimit(dupeHistory);
}

// Finds where a pack's entries end, fed the bytes after the pack header piece by piece.
class EntryScanner {
 public:
  explicit EntryScanner(std::uint32_t entryCount) : entriesLeft_(entryCount) {}

  bool done() const { return entriesLeft_ == 0 && stringsLeft_ == 0 && payloadLeft_ == 0; }

  // Takes the bytes at the front of `bytes` that belong to the pack; gives how many.
  std::size_t consume(const std::uint8_t* bytes, std::size_t size) {
    std::size_t used = 0;
    while (used < size) {
      if (payloadLeft_ > 0) {
        const std::size_t take = std::min(payloadLeft_, size - used);
        used += take;
        payloadLeft_ -= take;
      } else if (stringsLeft_ > 0) {
        payloadLeft_ = bytes[used++];
        --stringsLeft_;
      } else if (entriesLeft_ > 0) {
        --entriesLeft_;
        stringsLeft_ = kStringsPerEntry;
      } else {
        break;
      }
    }
    return used;
  }

 private:
  std::uint32_t entriesLeft_;
  int stringsLeft_ = 0;
  std::size_t payloadLeft_ = 0;
};

// The history file read front to back through one buffer.
class HistoryReader {
 public:
  HistoryReader(File& file, std::uint64_t size, const std::string& path)
      : file_(file), size_(size), path_(path), buffer_(kChunkSize) {}

  // The bytes from `position` on, as many as the buffer holds; none only at the end.
  Status window(std::uint64_t position, const std::uint8_t** data, std::size_t* available) {
    if (position < start_ || position >= start_ + filled_) {
      start_ = position;
      const auto want = static_cast<std::size_t>(
          std::min<std::uint64_t>(buffer_.size(), size_ > position ? size_ - position : 0));
      Status status = file_.readAt(position, buffer_.data(), want, &filled_);
      if (!status.isOk()) return status;
      if (filled_ < want) {
        return Status::systemError("reading " + hostPath(path_) + " (it shrank)", EIO);
      }
    }
    const auto offset = static_cast<std::size_t>(position - start_);
    *data = buffer_.data() + offset;
    *available = filled_ - offset;
    return Status::ok();
  }

 private:
  File& file_;
  std::uint64_t size_;
  const std::string& path_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t start_ = 0;
  std::size_t filled_ = 0;
};

// Whether the index value `held` (4 bytes) is the position `offset`. A position the index
// cannot hold is never held, whatever its low 32 bits say.
bool holdsOffset(const std::uint8_t* held, std::uint64_t offset) {
  return offset < kIndexOffsetLimit && decodeUint32(held) == static_cast<std::uint32_t>(offset);
}

// The reason of a failure of the host, by its kind and its system error. A refusal says its own
// reason where the purge refuses.
PurgeReason hostFailureReason(const Status& error) {
  if (error.kind() == Status::Kind::corrupt) return PurgeReason::notUnderstood;
  switch (error.errorNumber()) {
    case EACCES:
    case EPERM:
      return PurgeReason::permission;
    case ENOSPC:
    case EDQUOT:
      return PurgeReason::noSpace;
    case ELOOP:  // a name opened without following it turned out to be a link
      return PurgeReason::symbolicLink;
    case EISDIR:
      return PurgeReason::notAFile;
    default:
      return PurgeReason::ioError;
  }
}

// The temporary file of a new history or index, made at its first use: exclusively, so that no
// name that stands there, a symbolic link above all, is ever opened for writing, and with the
// owner, group, permissions and extended attributes of `model` (the file it will replace; the
// history for an index made where none stood) before anything is written to it. A leftover of
// an interrupted purge that stands there (`leftover`, a regular file the purge has looked at)
// is an unfinished copy and goes first.
class TemporaryFile {
 public:
  TemporaryFile(Host& host, const std::string& path, File& model, bool leftover)
      : host_(host), path_(path), model_(model), leftover_(leftover) {}

  // Makes the file unless it was made already.
  Status create() {
    if (created_) return Status::ok();
    if (leftover_) {
      Status removed = host_.removeFile(path_);
      if (!removed.isOk() && !removed.isNotFound()) return removed;
    }
    FileAttributes attributes;
    Status status = model_.attributes(&attributes);
    if (status.isOk()) status = host_.openFile(path_, FileMode::createNew, &file_);
    if (status.isOk()) status = file_->identity(&id_);
    if (status.isOk()) status = file_->setAttributes(attributes);
    if (status.isOk()) {
      created_ = true;
    } else if (file_ != nullptr) {
      file_.reset();
      host_.removeFile(path_);
    }
    return status;
  }

  // Whether this purge made the file, and which file it is.
  bool created() const { return created_; }
  const FileId& id() const { return id_; }
  // The open file, from create() on until it is taken.
  File& file() { return *file_; }
  std::unique_ptr<File> take() { return std::move(file_); }

 private:
  Host& host_;
  const std::string& path_;
  File& model_;
  const bool leftover_;
  bool created_ = false;
  FileId id_;
  std::unique_ptr<File> file_;
};

// The new history. As long as every pack so far is kept, the new file would begin exactly as
// the old one does, so nothing is written; the first dropped pack makes the temporary file, with
// the common beginning copied in the kernel. An unchanged history is never written at all. An
// output that does not write only follows where the kept bytes would go.
class HistoryOutput {
 public:
  // `leftover` says that a regular file stands at the temporary name.
  HistoryOutput(Host& host, File& history, const std::string& temporaryPath,
                std::uint64_t headerSize, bool writes, bool leftover)
      : history_(history),
        temporary_(host, temporaryPath, history, leftover),
        position_(headerSize),
        headerSize_(headerSize),
        writes_(writes) {}

  std::uint64_t position() const { return position_; }
  const TemporaryFile& temporary() const { return temporary_; }

  // Kept bytes that stood at `inputOffset` of the old history.
  Status keep(std::uint64_t inputOffset, const std::uint8_t* data, std::size_t size) {
    if (!writes_ || (!temporary_.created() && inputOffset == position_)) {
      position_ += size;
      return Status::ok();
    }
    Status status = create();
    if (status.isOk()) status = temporary_.file().writeAt(position_, data, size);
    if (!status.isOk()) return status;
    position_ += size;
    if (position_ - writtenBack_ >= kWritebackStep) {
      temporary_.file().startWriteback(writtenBack_, position_ - writtenBack_);
      writtenBack_ = position_;
    }
    return status;
  }

  // Writes the header, with the count of the kept packs, makes the file durable and takes its
  // lock, so that no writer reaches it once it stands under the history's name until the purge
  // is done. The open and locked file goes to *locked.
  Status finish(const DupeHeader& header, std::unique_ptr<File>* locked) {
    Status status = create();
    if (!status.isOk()) return status;
    File& file = temporary_.file();
    status = file.writeAt(0, header.bytes.data(), header.bytes.size());
    if (status.isOk()) status = file.sync();
    if (status.isOk()) status = file.lock();
    if (status.isOk()) *locked = temporary_.take();
    return status;
  }

 private:
  // Makes the temporary file with the common beginning of old and new history in it.
  Status create() {
    if (temporary_.created()) return Status::ok();
    Status status = temporary_.create();
    if (!status.isOk()) return status;
    writtenBack_ = headerSize_;
    return history_.copyTo(temporary_.file(), headerSize_, headerSize_, position_ - headerSize_);
  }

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
  // old index; `leftover` says that a regular file stands at the temporary name.
  IndexOutput(Host& host, File* oldIndex, File& history, const std::string& temporaryPath,
              bool writes, bool leftover)
      : temporary_(host, temporaryPath, oldIndex != nullptr ? *oldIndex : history, leftover),
        writes_(writes) {
    if (oldIndex != nullptr) old_.emplace(*oldIndex);
  }

  // Adds the position of a kept pack. One that an index offset cannot hold is written as its
  // low 32 bits, as the format allows.
  Status add(std::uint64_t offset) {
    beyondLimit_ |= offset >= kIndexOffsetLimit;
    if (matchesOld_) {
      Status status = oldHolds(offset, &matchesOld_);
      if (!status.isOk()) return status;
    }
    if (!writes_) return Status::ok();
    std::uint8_t value[kIndexOffsetSize];
    encodeUint32(value, static_cast<std::uint32_t>(offset));
    pending_.insert(pending_.end(), value, value + sizeof value);
    return pending_.size() >= kIndexBufferSize ? flush() : Status::ok();
  }

  // Whether the index as it is lists exactly the offsets added, and nothing more.
  Status matchesOld(bool* matches) {
    *matches = false;
    if (!matchesOld_) return Status::ok();
    std::uint8_t extra = 0;
    std::size_t got = 0;
    Status status = old_->read(&extra, 1, &got);
    *matches = status.isOk() && got == 0;
    return status;
  }

  Status finish() {
    Status status = flush();
    if (!status.isOk()) return status;
    File& file = temporary_.file();
    status = file.sync();
    Status closed = file.close();
    return status.isOk() ? closed : status;
  }

  // Whether a kept pack begins where an index offset cannot point.
  bool beyondLimit() const { return beyondLimit_; }

  // A large index is written even when it turns out not to be needed.
  const TemporaryFile& temporary() const { return temporary_; }

 private:
  Status oldHolds(std::uint64_t offset, bool* holds) {
    *holds = false;
    if (!old_) return Status::ok();
    std::uint8_t held[kIndexOffsetSize];
    std::size_t got = 0;
    Status status = old_->read(held, sizeof held, &got);
    *holds = status.isOk() && got == sizeof held && holdsOffset(held, offset);
    return status;
  }

  Status flush() {
    Status status = temporary_.create();
    if (status.isOk()) {
      status = temporary_.file().writeAt(written_, pending_.data(), pending_.size());
    }
    written_ += pending_.size();
    pending_.clear();
    return status;
  }

  TemporaryFile temporary_;
  const bool writes_;
  bool beyondLimit_ = false;
  std::optional<BufferedReader> old_;
  bool matchesOld_ = true;
  std::vector<std::uint8_t> pending_;
  std::uint64_t written_ = 0;
};

// Checks the index as it is against the packs' true positions in the old history.
class IndexCheck {
 public:
  explicit IndexCheck(File* index) {
    if (index != nullptr) reader_.emplace(*index);
  }
  Status pack(std::uint64_t offset) {
    if (!matches_ || !reader_) return Status::ok();
    std::uint8_t held[kIndexOffsetSize];
    std::size_t got = 0;
    Status status = reader_->read(held, sizeof held, &got);
    matches_ = status.isOk() && got == sizeof held && holdsOffset(held, offset);
    return status;
  }
  Status listsThePacks(bool* lists) {
    *lists = false;
    if (!reader_ || !matches_) return Status::ok();
    std::uint8_t extra = 0;
    std::size_t got = 0;
    Status status = reader_->read(&extra, 1, &got);
    *lists = status.isOk() && got == 0;
    return status;
  }

 private:
  std::optional<BufferedReader> reader_;
  bool matches_ = true;
};

// One purge of one area. A dry run takes every decision of the purge on the same path, from the
// files as they are, and carries out none of them: where the purge would first put a leftover
// back under its own name, the dry run reads it under the name it has, and it writes, renames
// and removes nothing. It reads the history under the lock that readers share, so that it sees
// no pack half written and leaves other readers alone.
class Purge {
 public:
  Purge(Host& host, const std::string& directory, DupeFileNames names, std::int32_t dupeHistory,
        bool dryRun, std::optional<std::chrono::milliseconds> lockWait)
      : host_(host),
        directory_(directory),
        names_(std::move(names)),
        dupeHistory_(dupeHistory),
        now_(host.now()),
        dryRun_(dryRun),
        lockWait_(lockWait),
        historySource_(names_.history),
        indexSource_(names_.index) {}

  PurgeResult run();

 private:
  // A change of the directory that the purge can undo until it is complete.
  struct Step {
    bool exchange;  // exchanged `a` and `b`; otherwise renamed `a` to `b`
    std::string a, b;
    FileId atA, atB;  // the files the step left at `a` (for an exchange) and at `b`
  };

  Status look();
  Status installHistory();
  Status recoverIndex();
  Status moveBack(const std::string& temporary, const std::string& target, const FileId& id);
  Status scan();
  Status writeTemporaryFiles();
  Status commit();
  Status swapIn(const std::string& temporary, const std::string& target, bool targetExists,
                const FileId& id, const FileId& targetId, bool* oldCopyKept);
  Status expectAt(const std::string& path, const FileId& id);
  void undo();
  void noteWrittenFiles();
  Status refuse(PurgeReason reason, std::string why);
  PurgeReason reasonOf(const Status& error) const;
  PurgeResult skipped(PurgeReason reason) const;
  PurgeResult purged() const;
  PurgeResult failed(Status error);

  Host& host_;
  const std::string& directory_;
  const DupeFileNames names_;
  const std::int32_t dupeHistory_;
  const std::int64_t now_;
  const bool dryRun_;
  const std::optional<std::chrono::milliseconds> lockWait_;  // none: wait as long as it takes
  // The names the history and the index are read from: their own, except in a dry run that
  // finds them only under their temporary names.
  std::string historySource_;
  std::string indexSource_;

  bool historyExists_ = false;
  bool indexExists_ = false;
  bool temporaryHistoryExists_ = false;  // a regular file stands at the name
  bool temporaryIndexExists_ = false;
  // The files that stood at the four names when the purge last looked.
  FileId historyId_;
  FileId indexId_;
  FileId temporaryHistoryId_;
  FileId temporaryIndexId_;
  // The temporary name holds a file this purge wrote or displaced, which it removes on failure.
  bool wroteTemporaryHistory_ = false;
  bool wroteTemporaryIndex_ = false;

  std::unique_ptr<File> history_;         // open and locked from before the first read to the end
  std::unique_ptr<File> newHistoryLock_;  // the new history, locked before it is put in place
  std::unique_ptr<File> index_;
  DupeHeader header_;
  std::unique_ptr<HistoryOutput> historyOutput_;
  std::unique_ptr<IndexOutput> indexOutput_;
  bool historyChanges_ = false;
  bool indexChanges_ = false;
  std::vector<Step> steps_;
  bool complete_ = false;  // the new files are in place and durable
  PurgeReport report_;
  PurgeReason refusal_ = PurgeReason::ioError;  // why the purge last refused to go on
  bool sawNotAFile_ = false;  // the history or the index is a directory, a FIFO, a device
};

// Looks at the area's four names without following any of them. A history or an index that is
// a symbolic link is refused: the purge replaces files, which would break the link. At the
// temporary names only regular files count, as leftovers of an interrupted purge; a symbolic
// link or any other thing that is not a directory is removed as a name, never read, followed or
// installed (a dry run only passes it by); a directory there stops the purge.
Status Purge::look() {
  struct Name {
    const std::string& path;
    bool& exists;
    FileId& id;
    bool temporary;
  };
  for (Name name :
       {Name{names_.history, historyExists_, historyId_, false},
        Name{names_.index, indexExists_, indexId_, false},
        Name{names_.temporaryHistory, temporaryHistoryExists_, temporaryHistoryId_, true},
        Name{names_.temporaryIndex, temporaryIndexExists_, temporaryIndexId_, true}}) {
    NameInfo info;
    Status status = host_.lookUpName(name.path, &info);
    if (!status.isOk()) return status;
    name.exists = info.kind != NameKind::none;
    name.id = info.id;
    if (!name.temporary) {
      if (info.kind == NameKind::symbolicLink) {
        return refuse(PurgeReason::symbolicLink,
                      hostPath(name.path) +
                          " is a symbolic link: histSweep replaces the files of a dupe history "
                          "and would break it (a link of the whole dupe directory works)");
      }
      // What is not a regular file fails where it is opened.
      if (info.kind != NameKind::none && info.kind != NameKind::regularFile) sawNotAFile_ = true;
      continue;
    }
    if (info.kind == NameKind::directory) {
      return refuse(
          PurgeReason::notAFile,
          hostPath(name.path) + " is a directory, where the purge keeps a temporary file");
    }
    if (info.kind == NameKind::symbolicLink || info.kind == NameKind::other) {
      name.exists = false;
      if (dryRun_) continue;
      status = host_.removeFile(name.path);
      if (!status.isOk() && !status.isNotFound()) return status;
    }
  }
  return Status::ok();
}

// An interrupted purge may have left the history or the index only under its temporary name
// (an older purge removed the history before renaming the new one into place, and moved the
// index aside while it worked). Such a file goes back under its own name; a temporary file
// that stands beside its original is an unfinished copy and is overwritten or removed later.
Status Purge::installHistory() {
  if (dryRun_) {
    historySource_ = names_.temporaryHistory;
    return Status::ok();
  }
  Status status = moveBack(names_.temporaryHistory, names_.history, temporaryHistoryId_);
  if (status.isOk()) status = host_.syncDirectory(directory_);
  return status;
}

Status Purge::recoverIndex() {
  if (indexExists_ || !temporaryIndexExists_) return Status::ok();
  if (dryRun_) {
    indexSource_ = names_.temporaryIndex;
    indexExists_ = true;
    temporaryIndexExists_ = false;
    return Status::ok();
  }
  Status status = moveBack(names_.temporaryIndex, names_.index, temporaryIndexId_);
  if (!status.isOk()) return status;
  indexExists_ = true;
  indexId_ = temporaryIndexId_;
  temporaryIndexExists_ = false;
  return host_.syncDirectory(directory_);
}

// Puts the leftover `temporary`, the regular file `id`, back under its own name `target`, where
// nothing stands. Should another name have taken its place since the purge looked, that name is
// put back where it was and the purge stops.
Status Purge::moveBack(const std::string& temporary, const std::string& target, const FileId& id) {
  Status status = host_.renameFile(temporary, target);
  if (!status.isOk()) return status;
  status = expectAt(target, id);
  if (!status.isOk()) host_.renameFile(target, temporary);
  return status;
}

// Ok when the regular file `id` stands at `path`.
Status Purge::expectAt(const std::string& path, const FileId& id) {
  NameInfo info;
  Status status = host_.lookUpName(path, &info);
  if (!status.isOk()) return status;
  if (info.kind == NameKind::regularFile && info.id == id) return status;
  return refuse(PurgeReason::nameReplaced,
                hostPath(path) +
                    " is not the file the purge wrote or found there: another name took its place "
                    "while the purge worked");
}

Status Purge::refuse(PurgeReason reason, std::string why) {
  refusal_ = reason;
  return Status::refused(std::move(why));
}

Status Purge::scan() {
  std::uint64_t size = 0;
  Status status = history_->size(&size);
  if (status.isOk()) {
    status = readDupeHeader(*history_, size, hostPath(historySource_), &header_);
  }
  if (status.isOk() && indexExists_) {
    status = host_.openFile(indexSource_, FileMode::readNoFollow, &index_);
  }
  if (!status.isOk()) return status;

  HistoryReader reader(*history_, size, historySource_);
  historyOutput_ =
      std::make_unique<HistoryOutput>(host_, *history_, names_.temporaryHistory, header_.headerSize,
                                      !dryRun_, temporaryHistoryExists_);
  indexOutput_ = std::make_unique<IndexOutput>(
      host_, index_.get(), *history_, names_.temporaryIndex, !dryRun_, temporaryIndexExists_);
  IndexCheck indexCheck(index_.get());
  std::uint32_t packsFound = 0;
  bool tailDropped = false;

  std::uint64_t position = header_.headerSize;
  while (position < size) {
    const std::uint64_t packStart = position;
    if (size - position < header_.packHeaderSize) {
      // Pack headers too large for the packs of the file cannot be right: dropping the file's
      // whole contents as one cut-short header would lose the history.
      if (packsFound == 0 && size - position >= kDupePackHeaderSize) {
        return Status::corrupt(hostPath(historySource_) + ": pack header size " +
                               std::to_string(header_.packHeaderSize) +
                               " is larger than the packs of the file");
      }
      // A pack header cut short by the end of the file: a writer died while writing it.
      report_.bytesDropped += size - position;
      tailDropped = true;
      break;
    }
    std::array<std::uint8_t, kDupePackHeaderSize> fields;
    std::size_t copied = 0;
    while (copied < fields.size()) {
      const std::uint8_t* data = nullptr;
      std::size_t available = 0;
      status = reader.window(position + copied, &data, &available);
      if (!status.isOk()) return status;
      const std::size_t take = std::min(available, fields.size() - copied);
      std::copy(data, data + take, fields.begin() + static_cast<std::ptrdiff_t>(copied));
      copied += take;
    }
    const DupePack pack = decodePackHeader(fields.data());
    const bool keep = isKept(pack.created, now_, dupeHistory_);
    ++packsFound;
    status = indexCheck.pack(packStart);
    if (!status.isOk()) return status;
    if (keep) {
      status = indexOutput_->add(historyOutput_->position());
      if (!status.isOk()) return status;
    }

    // The pack header, then the entries: the pack ends where its last entry ends, or at the
    // end of the file when that comes first.
    const std::uint64_t entriesStart = packStart + header_.packHeaderSize;
    EntryScanner scanner(pack.entryCount);
    while (position < size && (position < entriesStart || !scanner.done())) {
      const std::uint8_t* data = nullptr;
      std::size_t available = 0;
      status = reader.window(position, &data, &available);
      if (!status.isOk()) return status;
      std::size_t used = 0;
      if (position < entriesStart) {
        used =
            static_cast<std::size_t>(std::min<std::uint64_t>(available, entriesStart - position));
      } else {
        used = scanner.consume(data, available);
      }
      if (keep) {
        status = historyOutput_->keep(position, data, used);
        if (!status.isOk()) return status;
      }
      position += used;
    }

    if (keep) {
      ++report_.packsKept;
      report_.bytesKept += position - packStart;
    } else {
      ++report_.packsDropped;
      report_.bytesDropped += position - packStart;
    }
  }

  bool listsThePacks = false;
  status = indexCheck.listsThePacks(&listsThePacks);
  if (!status.isOk()) return status;
  report_.indexRebuilt = !listsThePacks;
  report_.indexBeyondLimit = indexOutput_->beyondLimit();
  historyChanges_ = report_.packsDropped > 0 || tailDropped || header_.packCount != packsFound;
  // With packs kept the index must list them; with none there must be no index.
  indexChanges_ = indexExists_;
  if (report_.packsKept > 0) {
    bool matches = false;
    if (indexExists_) status = indexOutput_->matchesOld(&matches);
    indexChanges_ = !matches;
  }
  return status;
}

Status Purge::writeTemporaryFiles() {
  Status status;
  if (historyChanges_) {
    setPackCount(header_, report_.packsKept);
    status = historyOutput_->finish(header_, &newHistoryLock_);
    if (status.isOk()) report_.historyRewritten = true;
  }
  if (status.isOk() && indexChanges_ && report_.packsKept > 0) status = indexOutput_->finish();
  noteWrittenFiles();
  return status;
}

// What this purge has written under the temporary names: a large index is written even when it
// turns out unchanged, and is removed like a leftover.
void Purge::noteWrittenFiles() {
  if (historyOutput_ && historyOutput_->temporary().created()) {
    temporaryHistoryExists_ = wroteTemporaryHistory_ = true;
  }
  if (indexOutput_ && indexOutput_->temporary().created()) {
    temporaryIndexExists_ = wroteTemporaryIndex_ = true;
  }
}

// Puts the temporary file, the file `id` this purge wrote, under the target's name. The old
// file, when there was one, then stands under the temporary name (*oldCopyKept) so that the step
// can be undone. Another name put at the temporary name meanwhile is never put in place: it is
// looked for before the step and after it, and a step that moved it is taken back.
Status Purge::swapIn(const std::string& temporary, const std::string& target, bool targetExists,
                     const FileId& id, const FileId& targetId, bool* oldCopyKept) {
  *oldCopyKept = false;
  Status checked = expectAt(temporary, id);
  if (!checked.isOk()) return checked;
  if (targetExists) {
    Status status = host_.exchangeFiles(temporary, target);
    if (status.isOk()) {
      status = expectAt(target, id);
      if (!status.isOk()) {
        host_.exchangeFiles(temporary, target);
        return status;
      }
      steps_.push_back(Step{true, temporary, target, targetId, id});
      *oldCopyKept = true;
      return status;
    }
    if (status.errorNumber() != EINVAL && status.errorNumber() != ENOSYS &&
        status.errorNumber() != EOPNOTSUPP) {
      return status;
    }
    // This file system cannot exchange: the rename below replaces the target for good.
  }
  Status status = host_.renameFile(temporary, target);
  if (status.isOk() && !targetExists) steps_.push_back(Step{false, temporary, target, {}, id});
  if (status.isOk() && targetExists) steps_.clear();  // nothing before this can be undone now
  if (status.isOk()) status = expectAt(target, id);
  return status;
}

// Takes back the steps of the commit, latest first. Exchanged files are exchanged again; a
// file renamed onto a free name goes back. A step whose names no longer hold what it left there
// (another name was put in place of an old copy) is left as it is: the new file stays.
void Purge::undo() {
  for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
    if (!expectAt(step->b, step->atB).isOk()) continue;
    if (step->exchange) {
      if (expectAt(step->a, step->atA).isOk()) host_.exchangeFiles(step->a, step->b);
    } else {
      host_.renameFile(step->b, step->a);
    }
  }
  steps_.clear();
  host_.syncDirectory(directory_);
}

// Puts the new files in place. Until the directory is durable and the old index is gone,
// every step can be undone; only the removal of the old copy of the history, the very last
// call, leaves the purge complete when it fails.
Status Purge::commit() {
  const bool wroteIndex = wroteTemporaryIndex_;
  const bool wroteHistory = wroteTemporaryHistory_;
  Status status;
  if (indexChanges_) {
    bool oldIndexKept = false;
    if (report_.packsKept > 0) {
      status = swapIn(names_.temporaryIndex, names_.index, indexExists_,
                      indexOutput_->temporary().id(), indexId_, &oldIndexKept);
    } else {
      status = host_.renameFile(names_.index, names_.temporaryIndex);
      oldIndexKept = status.isOk();
      if (oldIndexKept) {
        steps_.push_back(Step{false, names_.index, names_.temporaryIndex, {}, indexId_});
      }
    }
    // What stands under the temporary name now is the old index, or nothing.
    if (status.isOk()) temporaryIndexExists_ = wroteTemporaryIndex_ = oldIndexKept;
  }
  if (status.isOk() && historyChanges_) {
    bool oldHistoryKept = false;
    status = swapIn(names_.temporaryHistory, names_.history, true, historyOutput_->temporary().id(),
                    historyId_, &oldHistoryKept);
    if (status.isOk()) temporaryHistoryExists_ = wroteTemporaryHistory_ = oldHistoryKept;
  }
  if (status.isOk() && (indexChanges_ || historyChanges_)) {
    status = host_.syncDirectory(directory_);
  }
  if (status.isOk() && temporaryIndexExists_) {
    status = host_.removeFile(names_.temporaryIndex);
    if (status.isOk()) temporaryIndexExists_ = wroteTemporaryIndex_ = false;
  }
  if (!status.isOk()) {
    undo();
    // Every temporary name holds again what it held before: the copies this purge wrote.
    wroteTemporaryIndex_ = wroteIndex;
    wroteTemporaryHistory_ = wroteHistory;
    return status;
  }
  steps_.clear();
  complete_ = true;
  if (temporaryHistoryExists_) {
    status = host_.removeFile(names_.temporaryHistory);
    if (status.isOk()) temporaryHistoryExists_ = wroteTemporaryHistory_ = false;
  }
  return status;
}

// Removes what this purge wrote under the temporary names. A leftover of an earlier purge that
// this one has not overwritten may be the only copy of a file, and stays.
PurgeResult Purge::failed(Status error) {
  history_.reset();
  newHistoryLock_.reset();
  index_.reset();
  noteWrittenFiles();
  historyOutput_.reset();
  indexOutput_.reset();
  if (wroteTemporaryIndex_) host_.removeFile(names_.temporaryIndex);
  if (wroteTemporaryHistory_) host_.removeFile(names_.temporaryHistory);
  // Nothing was kept, dropped or rebuilt; only the leftovers found are worth telling.
  PurgeReport report;
  report.recovered = report_.recovered;
  const PurgeReason reason = reasonOf(error);  // before the error is moved into the result
  return PurgeResult{PurgeOutcome::failed, std::move(error), report, reason};
}

PurgeReason Purge::reasonOf(const Status& error) const {
  if (error.kind() == Status::Kind::refused) return refusal_;
  if (error.isLocked()) return PurgeReason::locked;
  // The host refuses to open what is not a regular file with EINVAL.
  if (sawNotAFile_ && error.errorNumber() == EINVAL) return PurgeReason::notAFile;
  return hostFailureReason(error);
}

PurgeResult Purge::skipped(PurgeReason reason) const {
  return PurgeResult{PurgeOutcome::skipped, Status::ok(), report_, reason};
}

PurgeResult Purge::purged() const {
  return PurgeResult{PurgeOutcome::purged, Status::ok(), report_,
                     report_.indexBeyondLimit ? PurgeReason::indexBeyondLimit : PurgeReason::none};
}

PurgeResult Purge::run() {
  Status status = look();
  const bool installed = status.isOk() && !historyExists_ && temporaryHistoryExists_;
  if (installed) status = installHistory();
  if (!status.isOk()) return failed(status);
  // No history: nothing to purge, and an index stays where it is. No index and nothing to
  // recover: the area is left alone.
  const bool leftovers = temporaryHistoryExists_ || temporaryIndexExists_;
  if (!installed && !historyExists_) return skipped(PurgeReason::noHistory);
  if (!indexExists_ && !leftovers) return skipped(PurgeReason::noIndex);

  // From here on the purge holds the history's lock; what it saw before may have changed while
  // it waited, so it looks again.
  status = openLockedHistory(host_, historySource_, FileMode::readNoFollow, &history_,
                             dryRun_ ? HistoryLock::reading : HistoryLock::writing, lockWait_);
  if (status.isNotFound()) return skipped(PurgeReason::noHistory);
  if (status.isOk()) status = look();
  report_.recovered = installed || temporaryHistoryExists_ || temporaryIndexExists_;
  if (status.isOk()) status = recoverIndex();
  if (!status.isOk()) return failed(status);
  if (!indexExists_ && !report_.recovered) return skipped(PurgeReason::noIndex);

  status = scan();
  if (status.isOk() && dryRun_) {
    report_.historyRewritten = historyChanges_;
    return purged();
  }
  if (status.isOk()) status = writeTemporaryFiles();
  if (!status.isOk()) return failed(status);
  index_.reset();

  status = commit();
  if (!status.isOk()) {
    // Once complete, only the old copy of the history is left, for the next run to remove.
    if (complete_) {
      const PurgeReason reason = reasonOf(status);
      return PurgeResult{PurgeOutcome::failed, std::move(status), report_, reason};
    }
    return failed(status);
  }
  return purged();
}

}  // namespace

std::uint32_t purgeAgeLimit(std::int32_t dupeHistory) {
  return static_cast<std::uint32_t>(dupeHistory) * kSecondsPerDay;
}

PurgeResult purgeArea(Host& host, const Config& config, const Area& area, PurgeMode mode,
                      std::optional<std::int32_t> dupeHistory,
                      std::optional<std::chrono::milliseconds> lockWait) {
  std::optional<DupeFileNames> names = dupeFileNames(config, area);
  if (!names) {
    return PurgeResult{PurgeOutcome::skipped, Status::ok(), {}, PurgeReason::noDupeDirectory};
  }
  Purge purge(host, *config.dupeHistoryDir, std::move(*names),
              dupeHistory.value_or(area.dupeHistory), mode == PurgeMode::dryRun, lockWait);
  return purge.run();
}

}  // namespace histsweep
