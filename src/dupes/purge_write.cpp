/*
 * Feeds kept packs into a new history and a new index, each behind a TemporaryFile that comes into
 * being at the first write. HistoryOutput::keep() moves a write position along as kept bytes
 * arrive, and IndexOutput::add() takes pack offsets in index order, comparing them with the old
 * index on the way. In both, finish() ends the data first and sets the attributes after it, since
 * a later write could clear a set-ID bit again. Errors travel back as a Status, and a step runs
 * only when the one before it succeeded.
 */
#include "dupes/purge_write.h"

#include <cstdio>

#include "dupes/little_endian.h"
#include "dupes/purge_read.h"
#include "platform/host_path.h"

namespace histsweep::purging {
namespace {

// Written bytes are handed to the device this often, so the final fsync has little left to do.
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

// What the set-ID and sticky bits are called, for the bit of them that `lost` holds.
std::string lostBits(std::uint32_t lost) {
  // Only the highest lost bit is named: 06000 gives "the set-user-ID bit", though the set-group-ID
  // bit is missing too.
  if ((lost & 04000) != 0) return "the set-user-ID bit";
  if ((lost & 02000) != 0) return "the set-group-ID bit";
  if ((lost & 01000) != 0) return "the sticky bit";
  return "the permissions";
}

// Pads to four digits, so 0644 reads "0644" and 04755 reads "4755". A 32-bit value has at most 11
// octal digits, which fit in the buffer.
std::string octal(std::uint32_t permissions) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(permissions));
  return text;
}

}  // namespace

Status TemporaryFile::create() {
  if (created_) return Status::ok();
  if (leftover_) {
    Status removed = directory_.removeFile(name_);
    // A leftover that has vanished in the meantime is no error: the name is free, which is all
    // that createNew needs.
    if (!removed.isOk() && !removed.isNotFound()) return removed;
  }
  // The model is read before the file is made, so a failure here leaves nothing on the disk to
  // remove.
  std::uint32_t modelFlags = 0;
  Status status = model_.attributes(&attributes_);
  if (status.isOk()) status = model_.inodeFlags(&modelFlags);
  if (status.isOk()) status = directory_.openFile(name_, FileMode::createNew, &file_);
  if (status.isOk()) status = file_->identity(&id_);
  if (status.isOk()) status = keepInodeFlags(modelFlags);
  if (status.isOk()) {
    created_ = true;
  } else if (file_ != nullptr) {
    // The file was opened but could not be identified or given its flags. It is closed and its
    // name removed; the result of the removal is dropped, so that the caller sees the first error.
    file_.reset();
    directory_.removeFile(name_);
  }
  return status;
}

// All flags at once first; when the file system refuses that, each flag by itself, so that one
// it refuses does not cost the others.
Status TemporaryFile::keepInodeFlags(std::uint32_t modelFlags) {
  std::uint32_t given = 0;
  Status status = file_->inodeFlags(&given);
  if (!status.isOk()) return status;
  // Flags outside the mask stay as the system gave them, those inside come from the model. With
  // mask 0110, given 1010 and model 0101 this is 1000 | 0100 = 1100.
  const std::uint32_t wanted = (given & ~kKeptInodeFlags) | (modelFlags & kKeptInodeFlags);
  if (wanted == given) return status;
  status = file_->setInodeFlags(wanted);
  if (status.isOk() || !isInodeFlagRefusal(status.errorNumber())) return status;
  for (const std::uint32_t flag : kKeptInodeFlagList) {
    if ((flag & (wanted ^ given)) == 0) continue;
    // The flag is known to differ here, so the exclusive or sets or clears it as needed. `given`
    // moves on only after a success; a refused flag is thus not carried into the next try.
    const std::uint32_t next = given ^ flag;
    status = file_->setInodeFlags(next);
    if (status.isOk()) {
      given = next;
    } else if (!isInodeFlagRefusal(status.errorNumber())) {
      return status;
    }
  }
  return Status::ok();
}

Status TemporaryFile::keepAttributes() {
  Status status = file_->setAttributes(attributes_);
  FileAttributes given;
  if (status.isOk()) status = file_->attributes(&given);
  if (!status.isOk() || given.permissions == attributes_.permissions) return status;
  // Mode 04755 that comes back as 0755 loses 04000. When bits were only added, as from 0644 to
  // 0664, nothing is lost and the text is chosen from the given mode instead.
  const std::uint32_t lost = attributes_.permissions & ~given.permissions;
  return Status::refused(
      hostPath(directoryEntryPath(directory_.path(), name_)) + ": " +
      lostBits(lost != 0 ? lost : given.permissions) + " of mode " +
      octal(attributes_.permissions) + " could not be kept (the system gave " +
      octal(given.permissions) +
      "): the system drops a set-ID bit for a user who may not set it; a run as root keeps it");
}

Status HistoryOutput::keep(std::uint64_t inputOffset, const std::uint8_t* data, std::size_t size) {
  // Equal offsets mean that nothing was dropped so far. With a header of 100 bytes, a pack of 50
  // kept at 100 moves the position to 150; if the next 30 bytes are dropped, the following pack
  // comes from 180, not 150, and writing begins. Once the file exists every kept byte must be
  // written, whatever its offset.
  if (!writes_ || (!temporary_.created() && inputOffset == position_)) {
    position_ += size;
    return Status::ok();
  }
  Status status = create();
  if (status.isOk()) status = temporary_.file().writeAt(position_, data, size);
  if (!status.isOk()) return status;
  position_ += size;
  // Counted from the end of the header, so the first range handed over includes the beginning that
  // create() copied.
  if (position_ - writtenBack_ >= kWritebackStep) {
    temporary_.file().startWriteback(writtenBack_, position_ - writtenBack_);
    writtenBack_ = position_;
  }
  return status;
}

Status HistoryOutput::finish(const DupeHeader& header, std::unique_ptr<File>* locked) {
  // Needed when only packs at the end were dropped: keep() then never saw a differing offset, and
  // the file is made here with all kept bytes copied.
  Status status = create();
  if (!status.isOk()) return status;
  File& file = temporary_.file();
  status = file.writeAt(0, header.bytes.data(), header.bytes.size());
  if (status.isOk()) status = temporary_.keepAttributes();
  if (status.isOk()) status = file.lock();
  // After this the output holds no open file, though created() stays true, so keep() must not be
  // called again on an output that writes.
  if (status.isOk()) *locked = temporary_.take();
  return status;
}

Status HistoryOutput::create() {
  if (temporary_.created()) return Status::ok();
  Status status = temporary_.create();
  if (!status.isOk()) return status;
  writtenBack_ = headerSize_;
  // Relies on position_ still standing at the end of the common beginning, so keep() calls this
  // before it moves on. The header is left out because finish() writes the new one.
  return history_.copyTo(temporary_.file(), headerSize_, headerSize_, position_ - headerSize_);
}

Status IndexOutput::add(std::uint64_t offset) {
  beyondLimit_ |= offset >= kIndexOffsetLimit;
  // One old entry is read for each offset until the first difference; after that the old index is
  // not read by add() again.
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

// To be asked after the last add() and before doneReading(). The old index may still hold more
// than was added, so one byte is tried: only a read that finds the end confirms the match.
Status IndexOutput::matchesOld(bool* matches) {
  *matches = false;
  if (!matchesOld_) return Status::ok();
  std::uint8_t extra = 0;
  std::size_t got = 0;
  Status status = old_->read(&extra, 1, &got);
  *matches = status.isOk() && got == 0;
  return status;
}

Status IndexOutput::finish() {
  // Runs even with nothing pending, so an index without any offset still gets its file, an empty
  // one.
  Status status = flush();
  if (!status.isOk()) return status;
  status = temporary_.keepAttributes();
  finished_ = status.isOk();
  pending_ = {};
  return status;
}

Status IndexOutput::syncFile() { return finished_ ? temporary_.file().sync() : Status::ok(); }

Status IndexOutput::closeFile() {
  if (!finished_) return Status::ok();
  // Lowered before the close, so that a close that fails is not tried a second time.
  finished_ = false;
  return temporary_.file().close();
}

Status IndexOutput::oldHolds(std::uint64_t offset, bool* holds) {
  *holds = false;
  if (!old_) return Status::ok();
  std::uint8_t held[kIndexOffsetSize];
  std::size_t got = 0;
  // A short read means that the old index ends before this offset: a difference, not an error.
  Status status = old_->read(held, sizeof held, &got);
  *holds = status.isOk() && got == sizeof held && holdsOffset(held, offset);
  return status;
}

// The first flush makes the file; later ones append at written_, the sum of the sizes flushed
// before.
Status IndexOutput::flush() {
  Status status = temporary_.create();
  if (status.isOk()) {
    status = temporary_.file().writeAt(written_, pending_.data(), pending_.size());
  }
  written_ += pending_.size();
  pending_.clear();
  return status;
}

}  // namespace histsweep::purging
