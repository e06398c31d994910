// The outcome of a host call: success, or the kind of failure with the system error and
// what was being done when it happened.
#pragma once

#include <string>

namespace histsweep {

class Status {
 public:
  enum class Kind { ok, notFound, ioError, corrupt, refused, locked };

  Status() = default;
  static Status ok() { return Status(); }
  // A failed system call: `context` names the operation and the file, `errorNumber` is errno.
  // ENOENT gives the kind notFound, every other number ioError.
  static Status systemError(std::string context, int errorNumber);
  // A file whose contents cannot be understood.
  static Status corrupt(std::string context);
  // A file that is not what the operation may safely work on (a symbolic link where a file
  // of its own is needed, say); `context` says what and why.
  static Status refused(std::string context);
  // A lock that another holder kept for as long as the caller would wait; `context` says which
  // and how long (lock_wait.h builds it). Carries no system error.
  static Status locked(std::string context);

  // The same failure, of the same kind and system error, told by `context` instead.
  Status withContext(std::string context) const {
    return Status(kind_, std::move(context), errorNumber_);
  }

  bool isOk() const { return kind_ == Kind::ok; }
  bool isNotFound() const { return kind_ == Kind::notFound; }
  bool isLocked() const { return kind_ == Kind::locked; }
  Kind kind() const { return kind_; }
  int errorNumber() const { return errorNumber_; }
  const std::string& context() const { return context_; }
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
