/*
 * Builds failure values and turns them into text. The factories pair a kind with a system error
 * number, where 0 marks a failure that has no system error. The text functions and isRefusal() go
 * by that number, so it must stay 0 for findings of the caller's own.
 */
#include "platform/status.h"

#include <cerrno>
#include <cstring>

namespace histsweep {

Status::Kind Status::kindOf(int errorNumber) {
  switch (errorNumber) {
    case 0:
      return Kind::ok;
    case ENOENT:
    case ENOTDIR:
      return Kind::notFound;
    case EACCES:
    case EPERM:
      return Kind::permission;
    case ENOSPC:
    case EDQUOT:
      return Kind::noSpace;
    case ELOOP:
      return Kind::symbolicLink;
    case EISDIR:
      return Kind::notAFile;
    case EOPNOTSUPP:
    case ENOSYS:
    case ENOTTY:
    case EINVAL:
      return Kind::notSupported;
    default:
      return Kind::ioError;
  }
}

Status Status::systemError(std::string context, int errorNumber) {
  const Kind kind = kindOf(errorNumber);
  // A failure reported with errno 0 must not pass for success: kindOf(0) gives ok, which becomes
  // ioError here. The number stays 0, so message() gives the context alone.
  return Status(kind == Kind::ok ? Kind::ioError : kind, std::move(context), errorNumber);
}

Status Status::systemError(std::string context, int errorNumber, Kind kind) {
  return Status(kind, std::move(context), errorNumber);
}

Status Status::systemErrorOfKind(std::string context, Kind kind) {
  // The number serves the text and does not decide the kind: noSpace carries EIO but stays
  // noSpace, though kindOf(EIO) is ioError.
  const int errorNumber = kind == Kind::permission ? EPERM : kind == Kind::notFound ? ENOENT : EIO;
  return Status(kind, std::move(context), errorNumber);
}

Status Status::corrupt(std::string context) { return Status(Kind::corrupt, std::move(context), 0); }

Status Status::refused(Kind kind, std::string context) {
  return Status(kind, std::move(context), 0);
}

Status Status::locked(std::string context) { return Status(Kind::locked, std::move(context), 0); }

Status Status::stopped(std::string context) { return Status(Kind::stopped, std::move(context), 0); }

std::string Status::message() const {
  if (errorNumber_ == 0) return context_;
  return context_ + ": " + std::strerror(errorNumber_);
}

std::string Status::errorText() const {
  return errorNumber_ == 0 ? context_ : std::string(std::strerror(errorNumber_));
}

}  // namespace histsweep
