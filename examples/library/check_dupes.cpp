// Reads the mail system's configuration as every tool of the system does (NODESETUP, then
// "config" in the current directory), lists the echo areas with dupe checking and checks one
// message twice against the dupe history of the first of them: the first time it is new, the
// second time a dupe. Nothing is written: saveNewDupes would add the new entries to the history.
//
//   NODESETUP=/etc/ftn/config check_dupes
//
// Exit status 0, or 1 when the configuration did not load or has no echo area with dupe checking.
#include <cstdio>

#include "config/config.h"
#include "config/load_config.h"
#include "dupes/dupe_recording.h"
#include "platform/output.h"
#include "platform/posix_host.h"

int main() {
  histsweep::Host& host = histsweep::posixHost();
  histsweep::StandardOutput output;  // the configuration reader's messages go here

  histsweep::LoadedConfig loaded = histsweep::loadConfig(host, output);
  output.flush();
  if (loaded.outcome != histsweep::LoadOutcome::loaded) return 1;
  const histsweep::Config& config = *loaded.config;

  const histsweep::Area* checked = nullptr;
  for (const histsweep::Area& area : config.echoAreas) {
    if (area.dupeCheck == histsweep::DupeCheck::off) continue;
    std::printf("%s keeps %d days of dupe history\n", area.areaName->c_str(), area.dupeHistory);
    if (checked == nullptr) checked = &area;
  }
  if (checked == nullptr) return 1;

  // A message is known by its sender, addressee, subject and MSGID kludge.
  const histsweep::DupeMessage message{
      .fromName = "Joe Sysop",
      .toName = "All",
      .subject = "Hello",
      .text = "\x01MSGID: 2:5020/9999 0badcafe\rHello, world.\r",
  };
  histsweep::DupeRecorder recorder{host, config, nullptr};  // no log
  histsweep::AreaDupes dupes;  // the area's history is read at its first check
  for (int attempt = 1; attempt <= 2; ++attempt) {
    const bool isNew = histsweep::checkDupe(recorder, *checked, dupes, message) == 1;
    std::printf("%s, message %d: %s\n", checked->areaName->c_str(), attempt,
                isNew ? "new" : "dupe");
  }
  histsweep::freeAreaDupes(dupes);
  return 0;
}
