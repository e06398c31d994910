// histSweep: trims the dupe history of every echo area to the packs younger than the area's
// age limit. Command-line arguments are ignored.
#include "driver/driver.h"
#include "platform/output.h"
#include "platform/posix_host.h"

int main() {
  histsweep::StandardOutput output;
  const int status = histsweep::runHistSweep(histsweep::posixHost(), output);
  output.flush();
  return status;
}
