/*
 * Feeds single lines to handleStatement against one configuration and read state that last as long
 * as the runner, so later statements see what earlier ones left.
 */
#include "support/statement_runner.h"

#include "config/statement_dispatch.h"
#include "platform/posix_host.h"

namespace histsweep::testing {

// The state is built from host and output, which therefore must stay declared before it.
StatementRunner::StatementRunner() : host(posixHost()), state(host, output) {
  host.setWorkingDirectory(dir.path());
}

int StatementRunner::run(const std::string& line) {
  ++state.lineNumber;
  return handleStatement(state, config, line);
}

std::string StatementRunner::printed() {
  // A moved-from string has unspecified contents, hence the explicit clear.
  std::string text = std::move(output.standardOutput);
  output.standardOutput.clear();
  return text;
}

std::string StatementRunner::printedErrors() {
  std::string text = std::move(output.standardError);
  output.standardError.clear();
  return text;
}

Link& StatementRunner::addLink(const std::string& name, const std::string& address) {
  Link& link = config.links.appendLink();
  link.name = name;
  link.handle = name;
  Address aka = link.aka;
  parseAddress(address, aka);
  config.links.setLastAka(aka);
  return link;
}

}  // namespace histsweep::testing
