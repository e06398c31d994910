#include <optional>

#include "dupes/purge_rules.h"
#include "dupes/purge_run.h"
#include "platform/attribute_rules.h"

// The run that only predicts: where a purge would change the directory, it asks the system the
// same questions without changing anything and applies the rules the system applies to the
// answers (attribute_rules.h), so that it fails where the purge would, for the same reason and
// with the same message.
//
// What it cannot know without writing: a full disk or quota, a failing device, a security module
// that refuses a write or a label (a new file may be given the old label by the module itself,
// or be refused one that the rules allow), and what changes between the dry run and the purge.
namespace histsweep::purging {
namespace {

class PredictingRun final : public PurgeRun {
 public:
  HistoryLock lock() const override { return HistoryLock::reading; }

  Status removeStray(PurgeContext& context, PurgedFile& file) override {
    return mayRemove(context, file.names.temporary);
  }

  // Reads the file where it stands.
  Status putBack(PurgeContext& context, PurgedFile& file) override {
    Status status = mayRemove(context, file.names.temporary);
    if (status.isOk()) file.readsTemporary = true;
    return status;
  }

  Status puttingBackDone(PurgeContext&) override { return Status::ok(); }

  ScanOutputs outputs(PurgeWork& work) override { return noOutputs(work); }

  // The purge changes names when it writes a new history or index, removes an index, or tidies
  // the leftovers of an interrupted purge; it gives each new file its model's attributes, the
  // history first.
  Prepared finish(std::unique_ptr<PurgeWork> work, ScanOutputs) override {
    PurgeContext& context = work->context;
    Status status;
    if (work->anyChange()) status = mayChangeNames(context);
    for (PurgedFile& file : work->files) {
      if (status.isOk() && file.temporary == AtTemporary::leftover) {
        status = mayRemove(context, file.names.temporary);
      }
    }
    for (PurgedFile& file : work->files) {
      const bool written =
          file.changes && (file.role == FileRole::history || work->report.packsKept > 0);
      if (!status.isOk() || !written) continue;
      status = predictAttributes(context, file.old.file ? file.old : work->history().old, file);
    }
    if (!status.isOk()) return failedPurge(*work, status);
    work->report.historyRewritten = work->history().changes;
    return purgedPurge(*work);
  }

 private:
  // Whether the user may change names in the dupe directory, asked once.
  Status mayChangeNames(PurgeContext& context) {
    if (!nameChanges_) nameChanges_ = context.directory().mayChangeNames();
    return *nameChanges_;
  }

  Status mayRemove(PurgeContext& context, const std::string& name) {
    Status status = mayChangeNames(context);
    return status.isOk() ? context.directory().mayRemoveName(name) : status;
  }

  // What the new file of `file` would meet when it is given the attributes of `model`: the
  // system's refusal names "a new" file of its name, the bit it drops the temporary file.
  Status predictAttributes(PurgeContext& context, const OldFile& model, const PurgedFile& file) {
    FileAttributes wanted{model.facts.owner, model.facts.group, model.facts.permissions, {}};
    Status status = model.file->extendedAttributes(&wanted.extended);
    if (status.isOk() && !rights_) {
      NewFileRights asked;
      status = context.host().userRights(&asked.user);
      if (status.isOk()) status = context.directory().newFileOwner(&asked.owner, &asked.group);
      if (status.isOk()) rights_ = asked;
    }
    if (!status.isOk()) return status;
    status = predictSetAttributes(wanted, rights_->user, rights_->owner, rights_->group,
                                  "a new " + context.pathOf(file.names.name));
    if (!status.isOk()) return status;
    return refuseLostBits(context.pathOf(file.names.temporary), wanted.permissions,
                          predictedPermissions(wanted, rights_->user));
  }

  // What a new file of the user's is given in the dupe directory, and what the user may give it.
  struct NewFileRights {
    UserRights user;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
  };
  std::optional<Status> nameChanges_;
  std::optional<NewFileRights> rights_;
};

}  // namespace

std::shared_ptr<PurgeRun> predictingRun() { return std::make_shared<PredictingRun>(); }

}  // namespace histsweep::purging
