#include "config/message_origins.h"

#include <algorithm>

#include "platform/host_path.h"

namespace histsweep {

void MessageOrigins::write(Stream stream, std::string_view text) {
  if (stream == Stream::standardOutput) {
    lines_ += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }
  target_.write(stream, text);
}

void MessageOrigins::includeUnopened(std::string name, Status why) {
  unopened_ = UnopenedInclude{std::move(name), std::move(why)};
}

void MessageOrigins::statementDone(const StatementFile& file, int line, std::size_t linesBefore) {
  if (unopened_) {
    target_.flush();
    target_.printError("Could not open %s, included at line %d of %s: %s\n",
                       oneLine(hostPath(unopened_->name)).c_str(), line,
                       oneLine(hostPath(file.name)).c_str(),
                       unreadableText(unopened_->why).c_str());
    unopened_.reset();
    return;
  }
  if (!file.included || lines_ == linesBefore) return;
  target_.flush();
  target_.printError("Line %d above is a line of the included file %s\n", line,
                     oneLine(hostPath(file.name)).c_str());
}

std::string unreadableText(const Status& failure) {
  return failure.kind() == Status::Kind::notSupported ? "not a file or a pipe"
                                                      : failure.errorText();
}

}  // namespace histsweep
