#include "dupes/purge_scan.h"

#include <array>
#include <string>

#include "dupes/purge_read.h"
#include "dupes/purge_rules.h"
#include "platform/host_path.h"

namespace histsweep::purging {
namespace {

// One pass over the history, from its header to its end.
class HistoryScan {
 public:
  HistoryScan(PurgeWork& work, ScanOutputs& outputs)
      : work_(work),
        outputs_(outputs),
        path_(work.context.pathOf(work.history().source())),
        size_(work.history().old.facts.size),
        reader_(*work.history().old.file, size_, path_) {
    for (const PurgedFile& index : work.indexes()) {
      olds_.emplace_back(index.old.file.get(), index.old.facts.size);
    }
  }

  Status run() {
    Status status = readHeader();
    bool more = status.isOk() && position_ < size_;
    while (status.isOk() && more) status = nextPack(&more);
    if (status.isOk()) conclude();
    return status;
  }

 private:
  Status readHeader() {
    const std::uint8_t* data = nullptr;
    std::size_t available = 0;
    Status status = reader_.window(0, &data, &available);
    if (status.isOk()) status = parseDupeHeader(data, available, size_, hostPath(path_), &header());
    position_ = newPosition_ = header().headerSize;
    return status;
  }

  // Reads the pack at the position reached, keeps or drops it; *more says whether another follows.
  Status nextPack(bool* more) {
    const std::uint64_t packStart = position_;
    if (size_ - position_ < header().packHeaderSize) {
      // Pack headers too large for the packs of the file cannot be right: dropping the file's
      // whole contents as one cut-short header would lose the history.
      if (packsFound_ == 0 && size_ - position_ >= kDupePackHeaderSize) {
        return Status::corrupt(hostPath(path_) + ": pack header size " +
                               std::to_string(header().packHeaderSize) +
                               " is larger than the packs of the file");
      }
      // A pack header cut short by the end of the file: a writer died while writing it.
      work_.report.bytesDropped += size_ - position_;
      tailDropped_ = true;
      *more = false;
      return Status::ok();
    }
    std::array<std::uint8_t, kDupePackHeaderSize> fields;
    Status status = reader_.copy(position_, fields.data(), fields.size());
    if (!status.isOk()) return status;
    const DupePack pack = decodePackHeader(fields.data());
    const bool keep = isKept(pack.created, work_.now, work_.dupeHistory);
    ++packsFound_;
    status = checkIndexes(packStart, keep);
    if (status.isOk()) status = passPack(packStart + header().packHeaderSize, pack, keep);
    if (!status.isOk()) return status;
    const std::uint64_t bytes = position_ - packStart;
    if (keep) {
      ++work_.report.packsKept;
      work_.report.bytesKept += bytes;
      newPosition_ += bytes;
    } else {
      ++work_.report.packsDropped;
      work_.report.bytesDropped += bytes;
    }
    *more = position_ < size_;
    return Status::ok();
  }

  // A pack begins at `packStart`: each old index is checked, and a kept pack's new position goes
  // to each new one.
  Status checkIndexes(std::uint64_t packStart, bool keep) {
    work_.report.indexBeyondLimit |= keep && newPosition_ >= kIndexOffsetLimit;
    for (std::size_t i = 0; i < olds_.size(); ++i) {
      Status status = olds_[i].pack(packStart);
      if (status.isOk() && keep) status = olds_[i].kept(newPosition_);
      if (status.isOk() && keep) status = outputs_.indexes[i]->add(newPosition_);
      if (!status.isOk()) return status;
    }
    return Status::ok();
  }

  // The pack header, then the entries: the pack ends where its last entry ends, or at the end of
  // the file when that comes first. A kept pack's bytes go to the history's output.
  Status passPack(std::uint64_t entriesStart, const DupePack& pack, bool keep) {
    EntryScanner scanner(pack.entryCount);
    while (position_ < size_ && (position_ < entriesStart || !scanner.done())) {
      const std::uint8_t* data = nullptr;
      std::size_t available = 0;
      Status status = reader_.window(position_, &data, &available);
      if (!status.isOk()) return status;
      const std::size_t used = position_ < entriesStart
                                   ? static_cast<std::size_t>(std::min<std::uint64_t>(
                                         available, entriesStart - position_))
                                   : scanner.consume(data, available);
      if (keep) status = outputs_.history->keep(position_, data, used);
      if (!status.isOk()) return status;
      position_ += used;
    }
    return Status::ok();
  }

  // With packs kept each index must list them; with none there must be no index.
  void conclude() {
    PurgeReport& report = work_.report;
    // A missing index lists a history without packs as it is.
    for (std::size_t i = 0; i < olds_.size(); ++i) {
      const bool missing = work_.indexes()[i].old.file == nullptr;
      report.indexRebuilt |= !olds_[i].listsThePacks() && !(missing && packsFound_ == 0);
    }
    PurgedFile& history = work_.history();
    history.changes = report.packsDropped > 0 || tailDropped_ || header().packCount != packsFound_;
    if (history.changes) setPackCount(header(), report.packsKept);
    for (std::size_t i = 0; i < olds_.size(); ++i) {
      PurgedFile& index = work_.indexes()[i];
      index.changes = report.packsKept == 0 ? index.old.file != nullptr : !olds_[i].listsTheKept();
    }
  }

  DupeHeader& header() { return work_.header; }

  PurgeWork& work_;
  ScanOutputs& outputs_;
  const std::string path_;
  const std::uint64_t size_;
  HistoryReader reader_;
  std::vector<OldIndex> olds_;
  std::uint64_t position_ = 0;
  std::uint64_t newPosition_ = 0;  // where the next kept pack begins in the new history
  std::uint32_t packsFound_ = 0;
  bool tailDropped_ = false;
};

}  // namespace

ScanOutputs noOutputs(const PurgeWork& work) {
  ScanOutputs outputs;
  outputs.history = std::make_unique<NoOutput>();
  for (std::size_t i = 0; i < work.indexes().size(); ++i) {
    outputs.indexes.push_back(std::make_unique<NoOutput>());
  }
  return outputs;
}

Status scanHistory(PurgeWork& work, ScanOutputs& outputs) {
  return HistoryScan(work, outputs).run();
}

}  // namespace histsweep::purging
