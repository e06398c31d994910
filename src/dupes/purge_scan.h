// The scan of a history: front to back, deciding for each pack whether it is kept, checking each
// index against the packs, and handing what is kept to the outputs the run chose at its start.
// What it decides is the plan the run then carries out or predicts: the header with the count
// of the kept packs, the report's counts, and which files change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dupes/purge_work.h"
#include "platform/status.h"

namespace histsweep::purging {

// Where the bytes of the kept packs go, in the order of the old history: a purge's new history,
// or, where nothing is to be written, nowhere.
class KeptBytes {
 public:
  virtual ~KeptBytes() = default;
  // The `size` kept bytes that stood at `inputOffset` of the old history.
  virtual Status keep(std::uint64_t inputOffset, const std::uint8_t* data, std::size_t size) = 0;
  // After the scan, where the history changes: the new history is written whole, with `header`.
  virtual Status finish(const DupeHeader& header) = 0;
};

// Where the kept packs' positions in the new history go: a purge's new index, or nowhere.
class KeptPositions {
 public:
  virtual ~KeptPositions() = default;
  virtual Status add(std::uint64_t offset) = 0;
  // After the scan, where the index changes and lists packs: the new index is written whole.
  virtual Status finish() = 0;
};

// What lets everything pass and writes nothing.
class NoOutput final : public KeptBytes, public KeptPositions {
 public:
  Status keep(std::uint64_t, const std::uint8_t*, std::size_t) override { return Status::ok(); }
  Status finish(const DupeHeader&) override { return Status::ok(); }
  Status add(std::uint64_t) override { return Status::ok(); }
  Status finish() override { return Status::ok(); }
};

// The outputs of one scan: the history's, and one for each index, in the order of the files.
struct ScanOutputs {
  std::unique_ptr<KeptBytes> history;
  std::vector<std::unique_ptr<KeptPositions>> indexes;
};

// Outputs that write nothing, for `work`'s files.
ScanOutputs noOutputs(const PurgeWork& work);

// Scans the history, whose size and file the lock gave, and every old index opened: sets the
// header (with the count of the kept packs), the report's counts, indexRebuilt and
// indexBeyondLimit, and each file's `changes`. A history that cannot be understood fails with
// Status::corrupt, and one that ends before its size taken under the lock with a refusal of the
// kind changed.
Status scanHistory(PurgeWork& work, ScanOutputs& outputs);

}  // namespace histsweep::purging
