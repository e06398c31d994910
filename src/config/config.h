// The whole configuration of the mail system: everything read from the configuration file and
// its included files. loadConfig (load_config.h) creates and fills it; the statement handlers
// own its fields' meaning. It owns everything it holds and is released by destruction.
//
// Conventions of the record:
// - a text is absent until a statement sets it; a later statement of the same keyword replaces
//   the earlier value;
// - a directory is a text that always ends with a backslash;
// - a file name names a file that could be opened for reading when its statement was read;
// - a flag is set by its statement and nothing clears it;
// - a list keeps definition order and only grows while the file is read. Lists that other
//   records point into are deques, so that a pointer to an element stays valid however many
//   statements follow.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "config/areas/area.h"
#include "config/areas/carbon.h"
#include "config/areas/file_area.h"
#include "config/links/address.h"
#include "config/links/link.h"
#include "config/links/link_list.h"
#include "config/links/nodelist.h"
#include "config/links/packer.h"
#include "config/links/remap.h"
#include "config/links/route.h"

namespace histsweep {

struct Config {
  Config() = default;
  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;

  std::int32_t versionMajor = 0;
  std::int32_t versionMinor = 0;
  Text name;
  Text location;
  Text sysop;
  std::deque<Address> addresses;  // the system's own addresses; the first is the main one
  std::vector<std::string> publicDirs;
  // A "link" statement appends one; the link statements refine the last. A tool may change the
  // list afterwards; the look-ups by address stay right (link_list.h).
  LinkList links;

  Text inbound;
  Text outbound;
  Text protInbound;
  Text listInbound;
  Text localInbound;
  Text tempInbound;
  Text logFileDir;
  Text dupeHistoryDir;  // where the dupe history files lie
  Text nodelistDir;
  Text msgBaseDir;  // a directory, or the word "passthrough" in any case as written
  Text magic;
  Text areafixHelp;
  Text filefixHelp;
  Text tempOutbound;
  Text ticOutbound;
  Text fileAreaBaseDir;
  Text passFileAreaDir;
  Text semaDir;
  Text badFilesDir;
  Text logLevels;
  // The areas own their link lists (area_link_list.h): a tool may move, swap or keep these
  // containers and their areas, also after the configuration is gone, but their links and
  // useAka then point to nothing and must not be followed.
  Area dupeArea;  // all zero until a "dupearea" statement
  Area BadArea;   // all zero until a "badarea" statement
  std::deque<Area> netMailAreas;
  std::deque<Area> echoAreas;
  std::deque<Area> localAreas;
  std::deque<FileArea> fileAreas;
  std::deque<BbsArea> bbsAreas;
  std::vector<Route> routes;
  std::vector<Route> routeFile;
  std::vector<Route> routeMail;
  std::deque<PackRule> packs;
  std::vector<UnpackRule> unpacks;

  Text intab;
  Text outtab;
  Text echoTossLog;
  Text importLog;
  Text linkWithImportLog;
  Text lockFile;
  std::int32_t logPerm = -1;  // -1: not set
  Text fileAreasLog;
  Text longNameList;
  Text fileNewAreasLog;
  Text fileArcList;
  Text filePassList;
  Text fileDupeList;
  std::vector<Carbon> carbons;  // the completing statements refine the last

  bool carbonAndQuit = false;
  bool carbonKeepSb = false;
  // The main file's name as located, then every included file's name as written.
  std::vector<std::string> readFiles;
  std::vector<Remap> remaps;

  bool areafixFromPkt = false;
  bool areafixKillReports = false;
  bool areafixKillRequests = false;
  std::uint32_t areafixMsgSize = 0;
  Text areafixSplitStr;
  Text areafixOrigin;
  std::vector<std::string> publicGroups;
  Text reportTo;
  bool logEchoToScreen = false;
  bool separateBundles = false;
  std::uint32_t defArcmailSize = 0;
  bool ignoreCapWord = false;
  Text afterUnpack;
  Text beforePack;
  Text processPkt;
  bool createDirs = false;
  bool longDirNames = false;
  bool splitDirs = false;
  bool addDlc = false;
  bool fileSingleDescLine = false;
  bool fileCheckDest = false;
  bool filefixKillReports = false;
  bool filefixKillRequests = false;
  std::uint32_t fileDescPos = 0;
  std::uint32_t dlcDigits = 0;
  std::uint32_t fileMaxDupeAge = 0;
  std::uint32_t fileFileUMask = 0;
  std::uint32_t fileDirUMask = 0;
  Text fileLocalPwd;
  Text fileLDescString;
  std::vector<Nodelist> nodelists;  // the nodelist statements refine the last
  Text fidoUserList;
};

}  // namespace histsweep
