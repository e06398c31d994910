// The outcome of a host call: success, or the kind of failure with the system error and
// what was being done when it happened. The kind of a system error is mapped from its number
// once, here, so that every caller tells failures apart by kind and no caller above the
// platform reads a system error number.
#pragma once

#include <string>

namespace histsweep {

class Status {
 public:
  enum class Kind {
    ok,
    notFound,      // nothing stands at the name (ENOENT, ENOTDIR)
    permission,    // the system does not allow it (EACCES, EPERM), or a refusal for that cause
    noSpace,       // the disk or the quota is full (ENOSPC, EDQUOT)
    symbolicLink,  // a name that was not to be followed is a symbolic link (ELOOP)
    notAFile,      // a directory, a FIFO or a device where a regular file is needed (EISDIR)
    notSupported,  // the host or the file system cannot do it (EOPNOTSUPP, ENOSYS, ENOTTY, EINVAL)
    ioError,       // any other system error
    corrupt,       // contents that cannot be understood; no system error
    locked,        // a lock another holder kept as long as the caller would wait; no system error
    replaced,      // another file stands where the caller left or found one; no system error
    changed,       // a file was written by someone else while the caller worked; no system error
    stopped,       // a stop signal ended a wait (Host::catchStopSignals); no system error
  };

  Status() = default;
  static Status ok() { return Status(); }
  // A failed system call: `context` names the operation and the file, `errorNumber` is errno,
  // of the kind kindOf(errorNumber).
  static Status systemError(std::string context, int errorNumber);
  // The same, of the kind `kind` that the caller knows the failure to be (EINVAL for a file that
  // is not a regular one is notAFile).
  static Status systemError(std::string context, int errorNumber, Kind kind);
  // The failure the system gives for `kind` (permission: EPERM, notFound: ENOENT, every other
  // kind: EIO), for a failure the caller predicts or meets without a call: `context` says what.
  static Status systemErrorOfKind(std::string context, Kind kind);
  // A file whose contents cannot be understood.
  static Status corrupt(std::string context);
  // A refusal of the caller's own, with no system error: what it will not do, of `kind`
  // (permission, symbolicLink, notAFile, replaced, changed, ...); `context` says what and why.
  static Status refused(Kind kind, std::string context);
  // A lock that another holder kept for as long as the caller would wait; `context` says which
  // and how long (lock_wait.h builds it). Carries no system error.
  static Status locked(std::string context);
  // A wait that a stop signal ended; `context` says which wait. Carries no system error.
  static Status stopped(std::string context);

  // The kind of the system error `errorNumber`.
  static Kind kindOf(int errorNumber);

  bool isOk() const { return kind_ == Kind::ok; }
  bool isNotFound() const { return kind_ == Kind::notFound; }
  bool isLocked() const { return kind_ == Kind::locked; }
  bool isStopped() const { return kind_ == Kind::stopped; }
  Kind kind() const { return kind_; }
  // Whether the failure is a refusal or a finding of the caller's, not a failed system call.
  bool isRefusal() const { return kind_ != Kind::ok && errorNumber_ == 0; }
  int errorNumber() const { return errorNumber_; }
  const std::string& context() const { return context_; }
  // The same failure, of the same kind and system error, told by `context` instead.
  Status withContext(std::string context) const {
    return Status(kind_, std::move(context), errorNumber_);
  }
  // "context: system error text", or the context alone when there is no system error.
  std::string message() const;
  // The system error's text alone ("Input/output error"), or the context when there is none.
  std::string errorText() const;

 private:
  Status(Kind kind, std::string context, int errorNumber)
      : kind_(kind), context_(std::move(context)), errorNumber_(errorNumber) {}

  Kind kind_ = Kind::ok;
  std::string context_;
  int errorNumber_ = 0;
};

}  // namespace histsweep
