#include "support/statement_runner.h"

#include "config/statement_dispatch.h"
#include "platform/posix_host.h"

namespace histsweep::testing {

StatementRunner::StatementRunner() : host(posixHost()), state(host, output) {
  host.setWorkingDirectory(dir.path());
}

int StatementRunner::run(const std::string& line) {
  ++state.lineNumber;
  return handleStatement(state, config, line);
}

std::string StatementRunner::printed() {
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
  Link& link = config.links.emplace_back();
  link.name = name;
  link.handle = name;
  config.linkIndex.addLink(link.aka, static_cast<std::uint32_t>(config.links.size() - 1));
  const Address previous = link.aka;
  parseAddress(address, link.aka);
  config.linkIndex.akaChanged(previous, link.aka,
                              static_cast<std::uint32_t>(config.links.size() - 1));
  return link;
}

}  // namespace histsweep::testing
