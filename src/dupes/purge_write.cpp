#include "dupes/purge_write.h"

#include "dupes/little_endian.h"
#include "dupes/purge_read.h"

namespace histsweep::purging {
namespace {

// Written bytes are handed to the device this often, so the final fsync has little left to do.
constexpr std::uint64_t kWritebackStep = std::uint64_t{8} << 20;
// New index offsets held in memory before they go to the temporary index file.
constexpr std::size_t kIndexBufferSize = 64 * 1024;

}  // namespace

Status TemporaryFile::create() {
  if (created_) return Status::ok();
  if (leftover_) {
    Status removed = directory_.removeFile(name_);
    if (!removed.isOk() && !removed.isNotFound()) return removed;
  }
  FileAttributes attributes;
  Status status = model_.attributes(&attributes);
  if (status.isOk()) status = directory_.openFile(name_, FileMode::createNew, &file_);
  if (status.isOk()) status = file_->identity(&id_);
  if (status.isOk()) status = file_->setAttributes(attributes);
  if (status.isOk()) {
    created_ = true;
  } else if (file_ != nullptr) {
    file_.reset();
    directory_.removeFile(name_);
  }
  return status;
}

Status HistoryOutput::keep(std::uint64_t inputOffset, const std::uint8_t* data, std::size_t size) {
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

Status HistoryOutput::finish(const DupeHeader& header, std::unique_ptr<File>* locked) {
  Status status = create();
  if (!status.isOk()) return status;
  File& file = temporary_.file();
  status = file.writeAt(0, header.bytes.data(), header.bytes.size());
  if (status.isOk()) status = file.sync();
  if (status.isOk()) status = file.lock();
  if (status.isOk()) *locked = temporary_.take();
  return status;
}

Status HistoryOutput::create() {
  if (temporary_.created()) return Status::ok();
  Status status = temporary_.create();
  if (!status.isOk()) return status;
  writtenBack_ = headerSize_;
  return history_.copyTo(temporary_.file(), headerSize_, headerSize_, position_ - headerSize_);
}

Status IndexOutput::add(std::uint64_t offset) {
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
  Status status = flush();
  if (!status.isOk()) return status;
  File& file = temporary_.file();
  status = file.sync();
  Status closed = file.close();
  return status.isOk() ? closed : status;
}

Status IndexOutput::oldHolds(std::uint64_t offset, bool* holds) {
  *holds = false;
  if (!old_) return Status::ok();
  std::uint8_t held[kIndexOffsetSize];
  std::size_t got = 0;
  Status status = old_->read(held, sizeof held, &got);
  *holds = status.isOk() && got == sizeof held && holdsOffset(held, offset);
  return status;
}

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
