#include "dupes/purge_rules.h"
#include "dupes/purge_run.h"
#include "dupes/purge_write.h"

// The run that carries a purge out: it tidies and puts back leftovers, writes the new files
// while the scan reads, and hands a purge with new files to put in place to the commit.
namespace histsweep::purging {
namespace {

// Removes every leftover still at a temporary name, and a new file written there that turned
// out not to be needed (a large index that lists the packs already): indexes first, then the
// history.
Status removeLeftovers(PurgeWork& work) {
  for (auto file = work.files.rbegin(); file != work.files.rend(); ++file) {
    const bool needless = file->temporary == AtTemporary::newFile && !file->changes;
    if (file->temporary != AtTemporary::leftover && !needless) continue;
    file->made.file.reset();
    Status status = work.context.directory().removeFile(file->names.temporary);
    if (!status.isOk() && !status.isNotFound()) return status;
    file->temporary = AtTemporary::nothing;
  }
  return Status::ok();
}

class WritingRun final : public PurgeRun {
 public:
  HistoryLock lock() const override { return HistoryLock::writing; }

  Status removeStray(PurgeContext& context, PurgedFile& file) override {
    Status status = context.directory().removeFile(file.names.temporary);
    return status.isNotFound() ? Status::ok() : status;
  }

  // Should another name have taken the place since the purge looked, that name is put back where
  // it was and the purge stops.
  Status putBack(PurgeContext& context, PurgedFile& file) override {
    Directory& directory = context.directory();
    Status status = directory.renameFile(file.names.temporary, file.names.name);
    if (!status.isOk()) return status;
    NameInfo info;
    status = directory.lookUpName(file.names.name, &info);
    if (status.isOk() && (info.kind != NameKind::regularFile || info.id != file.atTemporary.id)) {
      directory.renameFile(file.names.name, file.names.temporary);
      return nameReplacedRefusal(context.pathOf(file.names.name));
    }
    if (status.isOk()) {
      file.atName = info;
      file.atTemporary = NameInfo{};
    }
    return status;
  }

  Status puttingBackDone(PurgeContext& context) override { return context.directory().sync(); }

  ScanOutputs outputs(PurgeWork& work) override {
    ScanOutputs outputs;
    outputs.history = std::make_unique<HistoryOutput>(work.context, work.history(), work.header);
    for (PurgedFile& index : work.indexes()) {
      // An index made where none stood takes the history's attributes.
      const OldFile& model = index.old.file ? index.old : work.history().old;
      outputs.indexes.push_back(std::make_unique<IndexOutput>(work.context, index, model));
    }
    return outputs;
  }

  Prepared finish(std::unique_ptr<PurgeWork> work, ScanOutputs outputs) override {
    // Nothing to put in place: only the leftovers of an interrupted purge are removed.
    if (!work->anyChange()) {
      Status status = removeLeftovers(*work);
      return status.isOk() ? purgedPurge(*work) : failedPurge(*work, status);
    }
    Status status;
    if (work->history().changes) status = outputs.history->finish(work->header);
    work->report.historyRewritten = status.isOk() && work->history().changes;
    for (std::size_t i = 0; i < outputs.indexes.size(); ++i) {
      if (status.isOk() && work->indexes()[i].changes && work->report.packsKept > 0) {
        status = outputs.indexes[i]->finish();
      }
    }
    if (!status.isOk()) return failedPurge(*work, status);
    return PreparedPurge(std::move(work));
  }
};

}  // namespace

std::shared_ptr<PurgeRun> writingRun() { return std::make_shared<WritingRun>(); }

std::shared_ptr<PurgeRun> purgeRunFor(PurgeMode mode) {
  return mode == PurgeMode::dryRun ? predictingRun() : writingRun();
}

}  // namespace histsweep::purging
