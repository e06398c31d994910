// How a run purges, chosen once at its start (PurgeContext): a purge carries out what the purge
// decides, a dry run asks, writing nothing, what carrying it out would meet. Both follow the same
// steps (purge_prepare.cpp) and ask the same rules (purge_rules.h) at the same points; what
// differs is only what each does there.
#pragma once

#include <memory>

#include "dupes/history_lock.h"
#include "dupes/prepared_purge.h"
#include "dupes/purge_scan.h"
#include "dupes/purge_work.h"

namespace histsweep::purging {

class PurgeRun {
 public:
  virtual ~PurgeRun() = default;

  // The lock of the history the run reads under.
  virtual HistoryLock lock() const = 0;
  // At `file`'s temporary name stands a name that is no regular file and no directory, which
  // refuseTidying allowed to go: removed, or asked whether it could be.
  virtual Status removeStray(PurgeContext& context, PurgedFile& file) = 0;
  // `file` stands only under its temporary name, which refuseTidying allowed to change: put back
  // under its own name, or asked whether it could be and read where it stands.
  virtual Status putBack(PurgeContext& context, PurgedFile& file) = 0;
  // Makes the files put back since the last call durable under their names.
  virtual Status puttingBackDone(PurgeContext& context) = 0;
  // The outputs the scan sends the kept bytes and positions to.
  virtual ScanOutputs outputs(PurgeWork& work) = 0;
  // What the run makes of the scan's plan: the result of a purge that is over, or a prepared one.
  virtual Prepared finish(std::unique_ptr<PurgeWork> work, ScanOutputs outputs) = 0;
};

// The run that carries purges out, and the one that predicts them (purge_predict.cpp); the run of
// a mode is purgeRunFor's (purge_context.h).
std::shared_ptr<PurgeRun> writingRun();
std::shared_ptr<PurgeRun> predictingRun();

}  // namespace histsweep::purging
