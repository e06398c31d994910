// Where the messages of a configuration belong. Every message goes to standard output as it
// always has, its line number counted in the file that its statement is in; a sysop who reads
// "Line 3" of a configuration that includes other files is told, on standard error, which file
// that line is in. Messages of the main file get no such line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/output.h"
#include "platform/status.h"

namespace histsweep {

// The file a configuration statement is in: its name as the configuration gives it, and whether
// it is an included file rather than the main one.
struct StatementFile {
  const std::string& name;
  bool included;
};

// Passes everything on to `target`, counting the lines written to standard output, and adds the
// line on standard error that says where the messages of a statement belong.
class MessageOrigins final : public Output {
 public:
  explicit MessageOrigins(Output& target) : target_(target) {}
  void write(Stream stream, std::string_view text) override;
  void flush() override { target_.flush(); }

  // The lines written to standard output so far.
  std::size_t lines() const { return lines_; }

  // Notes that the include statement being handled could not open `name`, and why.
  void includeUnopened(std::string name, Status why);

  // After a statement at `line` of `file`, before which lines() was `linesBefore`. An include
  // that could not be opened: "Could not open NAME, included at line N of FILE: WHY\n". Any
  // other message of a statement of an included file: "Line N above is a line of the included
  // file FILE\n". Paths as the host writes them.
  void statementDone(const StatementFile& file, int line, std::size_t linesBefore);

 private:
  struct UnopenedInclude {
    std::string name;
    Status why;
  };

  Output& target_;
  std::size_t lines_ = 0;
  std::optional<UnopenedInclude> unopened_;
};

// Why a configuration file that was found cannot be read: the system error's text, or "not a
// file or a pipe" for a device or a socket, which is never read.
std::string unreadableText(const Status& failure);

}  // namespace histsweep
