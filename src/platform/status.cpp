/*
 * Failures are built by the named factories, as the constructor that takes a kind is private, and
 * a Status keeps just the error number, turned into text when a caller asks for it.
 */
#include "platform/status.h"

#include <cerrno>
#include <cstring>

namespace histsweep {

Status Status::systemError(std::string context, int errorNumber) {
  return Status(errorNumber == ENOENT ? Kind::notFound : Kind::ioError, std::move(context),
                errorNumber);
}

Status Status::corrupt(std::string context) { return Status(Kind::corrupt, std::move(context), 0); }

Status Status::refused(std::string context) { return Status(Kind::refused, std::move(context), 0); }

Status Status::locked(std::string context) { return Status(Kind::locked, std::move(context), 0); }

std::string Status::message() const {
  // Corrupt, refused and locked carry 0, for which strerror would add a meaningless text.
  if (errorNumber_ == 0) return context_;
  return context_ + ": " + std::strerror(errorNumber_);
}

std::string Status::errorText() const {
  return errorNumber_ == 0 ? context_ : std::string(std::strerror(errorNumber_));
}

}  // namespace histsweep
