// histSweep: trims the dupe history of every echo area to the packs younger than the area's
// age limit. The options are in driver/options.h.
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "driver/options.h"
#include "platform/output.h"
#include "platform/posix_host.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  histsweep::StandardOutput output;
  const int status =
      histsweep::runHistSweep(histsweep::posixHost(), output, histsweep::parseOptions(arguments));
  output.flush();
  return status;
}
