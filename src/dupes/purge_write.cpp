#include "dupes/purge_write.h"

#include <algorithm>

#include "dupes/little_endian.h"
#include "dupes/purge_rules.h"
#include "platform/attribute_rules.h"
#include "platform/host_path.h"

namespace histsweep::purging {
namespace {

// Kept bytes of the history gather in memory up to this much before they are written.
constexpr std::size_t kWriteSize = std::size_t{1} << 20;
// Written bytes are handed to the device this often, so the final sync has little left to do.
constexpr std::uint64_t kWritebackStep = std::uint64_t{8} << 20;
// New index offsets held in memory before they go to the temporary index file.
constexpr std::size_t kIndexBufferSize = 64 * 1024;

// The inode flags a new file takes from the file it replaces. Immutable and append-only files
// are refused before any work; a new file could not be written with them.
constexpr std::uint32_t kKeptInodeFlagList[] = {kInodeNoDump, kInodeNoAccessTime,
                                                kInodeNoCopyOnWrite, kInodeCompressed};
// Folded from the list, so that the mask and the flag-by-flag loop in keepInodeFlags() cannot
// disagree about which flags are kept.
constexpr std::uint32_t kKeptInodeFlags = [] {
  std::uint32_t all = 0;
  for (const std::uint32_t flag : kKeptInodeFlagList) all |= flag;
  return all;
}();

bool isFlagRefusal(const Status& status) { return status.kind() == Status::Kind::notSupported; }

}  // namespace

Status TemporaryFile::create() {
  if (created()) return Status::ok();
  Directory& directory = context_.directory();
  if (file_.temporary == AtTemporary::leftover) {
    Status removed = directory.removeFile(file_.names.temporary);
    if (!removed.isOk() && !removed.isNotFound()) return removed;
    file_.temporary = AtTemporary::nothing;
  }
  Status status = directory.openFile(file_.names.temporary, FileMode::createNew, &file_.made.file);
  if (!status.isOk()) return status;
  file_.temporary = AtTemporary::newFile;
  status = keepInodeFlags();
  if (!status.isOk()) {
    file_.made.file.reset();
    directory.removeFile(file_.names.temporary);
    file_.temporary = AtTemporary::nothing;
  }
  return status;
}

// A new file inherits its flags from the directory; where neither it nor the model has a flag to
// keep, there is nothing to ask. Otherwise all flags at once first; when the file system refuses
// that, each flag by itself, so that one it refuses does not cost the others.
Status TemporaryFile::keepInodeFlags() {
  std::uint32_t inherited = 0;
  Status status = context_.directoryFlags(&inherited);
  if (!status.isOk()) return status;
  if (context_.knowsInheritedFlags() && ((model_.flags | inherited) & kKeptInodeFlags) == 0) {
    return status;
  }
  std::uint32_t given = 0;
  status = file().inodeFlags(&given);
  if (!status.isOk()) return status;
  const std::uint32_t wanted = (given & ~kKeptInodeFlags) | (model_.flags & kKeptInodeFlags);
  if (wanted == given) return status;
  status = file().setInodeFlags(wanted);
  if (status.isOk() || !isFlagRefusal(status)) return status;
  for (const std::uint32_t flag : kKeptInodeFlagList) {
    if ((flag & (wanted ^ given)) == 0) continue;
    const std::uint32_t next = given ^ flag;
    status = file().setInodeFlags(next);
    if (status.isOk()) {
      given = next;
    } else if (!isFlagRefusal(status)) {
      return status;
    }
  }
  return Status::ok();
}

Status TemporaryFile::keepAttributes() {
  FileAttributes wanted{model_.facts.owner, model_.facts.group, model_.facts.permissions, {}};
  Status status = model_.file->extendedAttributes(&wanted.extended);
  FileFacts given;
  // The owner and group the system said a new file gets are taken once; others are given again.
  for (int attempt = 0; attempt < 2 && status.isOk(); ++attempt) {
    status = file().setAttributes(wanted);
    if (status.isOk()) status = file().facts(&given);
    if (given.owner == wanted.owner && given.group == wanted.group) break;
  }
  if (!status.isOk()) return status;
  file_.made.id = given.id;
  const std::string path = context_.pathOf(file_.names.temporary);
  if (given.owner != wanted.owner || given.group != wanted.group) {
    return Status::systemErrorOfKind(
        keepingOwnerAndGroup(wanted.owner, wanted.group) + " " + hostPath(path),
        Status::Kind::permission);
  }
  return refuseLostBits(path, wanted.permissions, given.permissions);
}

void HistoryOutput::start() {
  started_ = true;
  headerSize_ = position_ = header_.headerSize;
  pending_.assign(static_cast<std::size_t>(headerSize_), 0);  // the header's place
}

Status HistoryOutput::keep(std::uint64_t inputOffset, const std::uint8_t* data, std::size_t size) {
  if (!started_) start();
  const bool commonBeginning = !temporary_.created() && inputOffset == position_;
  if (commonBeginning && prefixPending_ && pending_.size() + size > kWriteSize) {
    prefixPending_ = false;  // too large to gather: copied in the kernel once a pack is dropped
    pending_.clear();
  }
  if (!commonBeginning) {
    Status status = create();
    if (!status.isOk()) return status;
  }
  if (!commonBeginning || prefixPending_) pending_.insert(pending_.end(), data, data + size);
  position_ += size;
  return pending_.size() >= kWriteSize && temporary_.created() ? flush() : Status::ok();
}

Status HistoryOutput::create() {
  if (temporary_.created()) return Status::ok();
  Status status = temporary_.create();
  if (!status.isOk() || prefixPending_) return status;
  writtenBack_ = headerSize_;
  pendingAt_ = position_;
  return history_.old.file->copyTo(temporary_.file(), headerSize_, headerSize_,
                                   position_ - headerSize_);
}

Status HistoryOutput::flush() {
  if (pending_.empty()) return Status::ok();
  Status status = temporary_.file().writeAt(pendingAt_, pending_.data(), pending_.size());
  if (!status.isOk()) return status;
  pendingAt_ += pending_.size();
  pending_.clear();
  if (pendingAt_ - writtenBack_ >= kWritebackStep) {
    temporary_.file().startWriteback(writtenBack_, pendingAt_ - writtenBack_);
    writtenBack_ = pendingAt_;
  }
  return status;
}

Status HistoryOutput::finish(const DupeHeader& header) {
  if (!started_) start();
  Status status = create();
  if (!status.isOk()) return status;
  File& file = temporary_.file();
  if (pendingAt_ == 0) {
    // Nothing written yet: the header goes in its place and the whole file in one call.
    std::copy(header.bytes.begin(), header.bytes.end(), pending_.begin());
    status = flush();
  } else {
    status = flush();
    if (status.isOk()) status = file.writeAt(0, header.bytes.data(), header.bytes.size());
  }
  if (status.isOk()) status = temporary_.keepAttributes();
  if (status.isOk()) status = file.lock();
  return status;
}

Status IndexOutput::add(std::uint64_t offset) {
  std::uint8_t value[kIndexOffsetSize];
  encodeUint32(value, static_cast<std::uint32_t>(offset));
  pending_.insert(pending_.end(), value, value + sizeof value);
  return pending_.size() >= kIndexBufferSize ? flush() : Status::ok();
}

Status IndexOutput::finish() {
  Status status = flush();
  if (status.isOk()) status = temporary_.keepAttributes();
  pending_ = {};
  return status;
}

Status IndexOutput::flush() {
  Status status = temporary_.create();
  if (status.isOk()) status = temporary_.file().writeAt(written_, pending_.data(), pending_.size());
  written_ += pending_.size();
  pending_.clear();
  return status;
}

}  // namespace histsweep::purging
