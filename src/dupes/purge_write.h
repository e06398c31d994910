// Writing the new files under their temporary names. Nothing is written until it must be: a
// history whose packs are all kept, and an index that already lists the kept packs, are never
// written at all, and a small history is written in one call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dupes/purge_scan.h"
#include "dupes/purge_work.h"

namespace histsweep::purging {

// The new file of `file`, made at its temporary name at its first use: exclusively, so that no
// name that stands there, a symbolic link above all, is ever opened for writing. A leftover that
// stands there is an unfinished copy and goes first. Until its data is written it stays the
// purging user's, with the permissions createNew gives; right after it is made, before its first
// byte, it takes the inode flags of `model` (the file it replaces; the history for an index made
// where none stood) that a new file can take.
class TemporaryFile {
 public:
  TemporaryFile(PurgeContext& context, PurgedFile& file, const OldFile& model)
      : context_(context), file_(file), model_(model) {}

  // Makes the file unless it was made already. A flag the file system does not give a new
  // file, or a file system without flags, is passed over; the other flags are given.
  Status create();
  bool created() const { return file_.temporary == AtTemporary::newFile; }
  File& file() { return *file_.made.file; }

  // Gives the made file, once its data is written and before it is made durable, the owner,
  // group, extended attributes and permissions of the model, as File::setAttributes gives them,
  // and reads them back: the system may drop a set-ID bit without an error (refuseLostBits), or
  // give a new file another owner than it said, which is then given again.
  Status keepAttributes();

 private:
  Status keepInodeFlags();

  PurgeContext& context_;
  PurgedFile& file_;
  const OldFile& model_;
};

// The new history. As long as every pack so far is kept, the new file would begin exactly as the
// old one does, so nothing is made; the first dropped pack makes the temporary file. The kept
// bytes gather in memory up to kWriteSize and go to the file a window at a time, the header last;
// a new history that fits is written whole in one call. An unchanged history is never written.
class HistoryOutput final : public KeptBytes {
 public:
  // `header` is the old history's, as the scan reads it before it keeps a byte.
  HistoryOutput(PurgeContext& context, PurgedFile& history, const DupeHeader& header)
      : history_(history), temporary_(context, history, history.old), header_(header) {}

  Status keep(std::uint64_t inputOffset, const std::uint8_t* data, std::size_t size) override;

  // Writes what is left and the header, with the count of the kept packs, gives the file the old
  // history's attributes and takes its lock, so that no writer reaches it once it stands under
  // the history's name until the purge is done. The file stays open for the commit.
  Status finish(const DupeHeader& header) override;

 private:
  // Begins at the end of the header, whose place is kept at the front of what gathers.
  void start();
  // Makes the temporary file with the common beginning of old and new history in it.
  Status create();
  Status flush();

  PurgedFile& history_;
  TemporaryFile temporary_;
  const DupeHeader& header_;
  bool started_ = false;
  std::uint64_t headerSize_ = 0;
  std::uint64_t position_ = 0;         // where the next kept byte goes
  std::vector<std::uint8_t> pending_;  // the kept bytes from pendingAt_ on, not written yet
  std::uint64_t pendingAt_ = 0;
  bool prefixPending_ = true;      // pending_ holds the whole common beginning, from the header on
  std::uint64_t writtenBack_ = 0;  // bytes before this have been handed to the device
};

// The new index: the kept packs' positions, gathered and written to the temporary file a piece at a
// time, the file made at the first piece. A large index is made even when it turns out to need
// no writing; it is then removed like a leftover.
class IndexOutput final : public KeptPositions {
 public:
  // The new file takes the attributes of the old index, or of the history where none stood.
  IndexOutput(PurgeContext& context, PurgedFile& index, const OldFile& model)
      : temporary_(context, index, model) {}

  // Adds the position of a kept pack: one an index offset cannot hold goes as its low 32 bits,
  // as the format allows.
  Status add(std::uint64_t offset) override;
  // Writes what is left and gives the file its attributes; it stays open for the commit.
  Status finish() override;

 private:
  Status flush();

  TemporaryFile temporary_;
  std::vector<std::uint8_t> pending_;
  std::uint64_t written_ = 0;
};

}  // namespace histsweep::purging
