// The configuration's vocabulary: every keyword in the order in which it is tried, with its
// handler. Statements that set one field of the configuration are bound here to the value
// handler that reads them.
#include <array>

#include "config/areas/area_statements.h"
#include "config/areas/bbs_area_statement.h"
#include "config/areas/carbon_statements.h"
#include "config/areas/file_area_statements.h"
#include "config/links/address_statement.h"
#include "config/links/group_list.h"
#include "config/links/link_options.h"
#include "config/links/link_statements.h"
#include "config/links/nodelist_statements.h"
#include "config/links/packer_statements.h"
#include "config/links/remap_statement.h"
#include "config/links/route_statements.h"
#include "config/read_statements.h"
#include "config/statement_dispatch.h"
#include "config/value_handlers.h"

namespace histsweep {
namespace {

// The field is a template argument, a pointer to a member of Config fixed at compile time, so
// every instance is an ordinary function with the signature the other handlers have, and its
// address can stand in the constant table. `stringStatement<&Config::name>` and
// `stringStatement<&Config::sysop>` are two separate functions sharing this body. A member that is
// not a Text does not compile here, which keeps a keyword from being bound to a field of the wrong
// kind.
template <Text Config::*field>
int stringStatement(ReadState& state, Config& config, RestOfLine rest) {
  // `config.*field` names the member itself, so the value handler writes straight into the record.
  // Its count of problems goes back to the caller unchanged, as in the other forwarding wrappers
  // below.
  return setString(state, rest, config.*field);
}

// For fields whose text must end with a backslash, the rule config.h sets for directories. A
// directory keyword bound to stringStatement instead would compile just as well, since both take a
// Text, but would not pass through setDirectory; the compiler cannot catch that mix-up.
template <Text Config::*field>
int directoryStatement(ReadState& state, Config& config, RestOfLine rest) {
  return setDirectory(state, rest, config.*field);
}

// A plain function, not an instance of directoryStatement, because this one directory has a value
// handler of its own, setDupeHistoryDir.
int dupeHistoryDirStatement(ReadState& state, Config& config, RestOfLine rest) {
  return setDupeHistoryDir(state, rest, config.dupeHistoryDir);
}

// For fields that promise a file which could be opened for reading when the statement was read.
// Names that carry no such promise in the table, such as those of "echotosslog", "importlog" and
// "lockfile", are bound to stringStatement. Two keywords may share a field: "filedupelist" and
// "msgidfile" both fill fileDupeList, so the later statement of either one decides its value.
template <Text Config::*field>
int fileNameStatement(ReadState& state, Config& config, RestOfLine rest) {
  return setFileName(state, rest, config.*field);
}

// The 10 handed to setNumber is the number base; logPermStatement calls the same function with 8.
// The template takes std::uint32_t members only, so the signed logPerm cannot be bound through it.
template <std::uint32_t Config::*field>
int decimalNumberStatement(ReadState& state, Config& config, RestOfLine rest) {
  return setNumber(state, rest, 10, config.*field);
}

// Also for decimal std::uint32_t fields, but read by scanUnsigned where decimalNumberStatement
// uses setNumber. The two readers are separate functions, so moving a keyword from one wrapper to
// the other may change which texts it accepts, even though both compile for the same fields.
template <std::uint32_t Config::*field>
int leadingDecimalStatement(ReadState& state, Config& config, RestOfLine rest) {
  return scanUnsigned(state, rest, config.*field);
}

// The digits are read in base 8, as file mode masks are customarily written: "filefileumask 022"
// stores 2 * 8 + 2 = 18, not 22.
template <std::uint32_t Config::*field>
int leadingOctalStatement(ReadState& state, Config& config, RestOfLine rest) {
  return scanOctal(state, rest, config.*field);
}

// A flag statement takes no value: anything after the keyword is ignored.
template <bool Config::*field>
int flagStatement(ReadState&, Config& config, RestOfLine) {
  // The rest of the line is not looked at, so "createdirs off" turns the flag on just as
  // "createdirs" does. Leaving the statement out is the only way to keep a flag false, and
  // repeating it changes nothing.
  config.*field = true;
  return 0;
}

// Kept apart from directoryStatement because msgBaseDir may hold the word "passthrough" in place
// of a directory, and that word must stay as written.
int msgBaseDirStatement(ReadState& state, Config& config, RestOfLine rest) {
  return setMsgBaseDir(state, rest, config.msgBaseDir);
}

// Works on a list, not a single text: each "public" statement can add to publicDirs, where a
// repeated statement for a Text field replaces the earlier value.
int publicStatement(ReadState& state, Config& config, RestOfLine rest) {
  return addPublicDir(state, rest, config.publicDirs);
}

// The whole record is passed on, not one member, because the version is kept in two fields,
// versionMajor and versionMinor.
int versionStatement(ReadState& state, Config& config, RestOfLine rest) {
  return setVersion(state, rest, config);
}

// Needs a body of its own because logPerm is signed, with -1 meaning that it was not set, while
// setNumber fills a std::uint32_t.
int logPermStatement(ReadState& state, Config& config, RestOfLine rest) {
  std::uint32_t permissions = 0;
  // Base 8, the usual notation for permissions: "logperm 644" gives 6 * 64 + 4 * 8 + 4 = 420.
  const int result = setNumber(state, rest, 8, permissions);
  // Stored only when the number was read without a problem. After a faulty statement logPerm keeps
  // what it had, either -1 or the value of an earlier good statement, and not the 0 that the local
  // variable starts with.
  if (result == 0) config.logPerm = static_cast<std::int32_t>(permissions);
  return result;
}

// "logowner" is accepted with or without a value and stores nothing.
int logOwnerStatement(ReadState&, Config&, RestOfLine) { return 0; }

// Gives the bare `true` in the password entries below a readable name. Entries without a third
// value take Keyword's default for it, so a new keyword whose value must be hidden has to name
// this constant explicitly.
constexpr bool kHidesValue = true;

// The array's length is deduced from the entries. Several statements have two spellings bound to
// one handler, such as "mandatory" and "manual", or "carbonarea" and "carboncopy". The order here
// concerns the look-up of keywords only; the order of lines in the configuration file matters
// separately, since link, carbon and nodelist statements refine the last record of their list.
constexpr std::array kKeywords = {
    Keyword{"version", versionStatement},
    Keyword{"name", stringStatement<&Config::name>},
    Keyword{"location", stringStatement<&Config::location>},
    Keyword{"sysop", stringStatement<&Config::sysop>},
    Keyword{"address", addAddress},
    Keyword{"inbound", directoryStatement<&Config::inbound>},
    Keyword{"protinbound", directoryStatement<&Config::protInbound>},
    Keyword{"listinbound", directoryStatement<&Config::listInbound>},
    Keyword{"localinbound", directoryStatement<&Config::localInbound>},
    Keyword{"tempinbound", directoryStatement<&Config::tempInbound>},
    Keyword{"outbound", directoryStatement<&Config::outbound>},
    Keyword{"ticoutbound", directoryStatement<&Config::ticOutbound>},
    Keyword{"public", publicStatement},
    Keyword{"logfiledir", directoryStatement<&Config::logFileDir>},
    Keyword{"dupehistorydir", dupeHistoryDirStatement},
    Keyword{"nodelistdir", directoryStatement<&Config::nodelistDir>},
    Keyword{"fileareabasedir", directoryStatement<&Config::fileAreaBaseDir>},
    Keyword{"passfileareadir", directoryStatement<&Config::passFileAreaDir>},
    Keyword{"msgbasedir", msgBaseDirStatement},
    Keyword{"magic", directoryStatement<&Config::magic>},
    Keyword{"semadir", directoryStatement<&Config::semaDir>},
    Keyword{"badfilesdir", directoryStatement<&Config::badFilesDir>},
    Keyword{"netMailarea", addNetMailArea},
    Keyword{"netarea", addNetMailArea},
    Keyword{"dupearea", setDupeArea},
    Keyword{"badarea", setBadArea},
    Keyword{"echoarea", addEchoArea},
    Keyword{"filearea", addFileArea},
    Keyword{"bbsarea", addBbsArea},
    Keyword{"localarea", addLocalArea},
    Keyword{"remap", addRemap},
    Keyword{"link", addLink},
    Keyword{"password", setPassword, kHidesValue},
    Keyword{"aka", setAka},
    Keyword{"ouraka", setOurAka},
    Keyword{"autoareacreate", setAutoAreaCreate},
    Keyword{"autofilecreate", setAutoFileCreate},
    Keyword{"forwardrequests", setForwardRequests},
    Keyword{"frequestfromuplink", setFrequestFromUplink},
    Keyword{"forwardpkts", setForwardPkts},
    Keyword{"allowemptypktpwd", setAllowEmptyPktPwd},
    Keyword{"autoareacreatedefaults", setAutoAreaCreateDefaults},
    Keyword{"autofilecreatedefaults", setAutoFileCreateDefaults},
    Keyword{"areafix", setAreaFix},
    Keyword{"filefix", setFileFix},
    Keyword{"pause", setPause},
    Keyword{"notic", setNoTic},
    Keyword{"autopause", setAutoPause},
    Keyword{"remoterobotname", setRemoteRobotName},
    Keyword{"export", setAllowExport},
    Keyword{"import", setAllowImport},
    Keyword{"mandatory", setMandatory},
    Keyword{"manual", setMandatory},
    Keyword{"optgrp", setOptGrp},
    Keyword{"level", setLevel},
    Keyword{"arcmailsize", setArcmailSize},
    Keyword{"pktpwd", setPktPwd, kHidesValue},
    Keyword{"ticpwd", setTicPwd, kHidesValue},
    Keyword{"areafixpwd", setAreaFixPwd, kHidesValue},
    Keyword{"filefixpwd", setFileFixPwd, kHidesValue},
    Keyword{"bbspwd", setBbsPwd, kHidesValue},
    Keyword{"sessionpwd", setSessionPwd, kHidesValue},
    Keyword{"handle", setHandle},
    Keyword{"email", setEmail},
    Keyword{"echomailflavour", setEchoMailFlavour},
    Keyword{"fileechoflavour", setFileEchoFlavour},
    Keyword{"route", addRoute},
    Keyword{"routefile", addRouteFile},
    Keyword{"routemail", addRouteMail},
    Keyword{"pack", addPack},
    Keyword{"unpack", addUnpack},
    Keyword{"packer", setPacker},
    Keyword{"intab", fileNameStatement<&Config::intab>},
    Keyword{"outtab", fileNameStatement<&Config::outtab>},
    Keyword{"areafixhelp", fileNameStatement<&Config::areafixHelp>},
    Keyword{"filefixhelp", fileNameStatement<&Config::filefixHelp>},
    Keyword{"forwardrequestfile", setForwardRequestFile},
    Keyword{"autoareacreatefile", setAutoAreaCreateFile},
    Keyword{"autofilecreatefile", setAutoFileCreateFile},
    Keyword{"echotosslog", stringStatement<&Config::echoTossLog>},
    Keyword{"importlog", stringStatement<&Config::importLog>},
    Keyword{"linkwithimportlog", stringStatement<&Config::linkWithImportLog>},
    Keyword{"fileareaslog", fileNameStatement<&Config::fileAreasLog>},
    Keyword{"filenewareaslog", fileNameStatement<&Config::fileNewAreasLog>},
    Keyword{"longnamelist", fileNameStatement<&Config::longNameList>},
    Keyword{"filearclist", fileNameStatement<&Config::fileArcList>},
    Keyword{"filepasslist", fileNameStatement<&Config::filePassList>},
    Keyword{"filedupelist", fileNameStatement<&Config::fileDupeList>},
    Keyword{"msgidfile", fileNameStatement<&Config::fileDupeList>},
    Keyword{"loglevels", stringStatement<&Config::logLevels>},
    Keyword{"include", includeFile},
    Keyword{"accessgrp", setAccessGrp},
    Keyword{"linkgrp", setLinkGrp},
    Keyword{"carbonto", addCarbonStatement<CarbonType::to>},
    Keyword{"carbonfrom", addCarbonStatement<CarbonType::from>},
    Keyword{"carbonkludge", addCarbonStatement<CarbonType::kludge>},
    Keyword{"carbonsubj", addCarbonStatement<CarbonType::subject>},
    Keyword{"carbontext", addCarbonStatement<CarbonType::text>},
    Keyword{"carbonarea", setCarbonAreaStatement<CarbonAction::copy>},
    Keyword{"carboncopy", setCarbonAreaStatement<CarbonAction::copy>},
    Keyword{"carbonmove", setCarbonAreaStatement<CarbonAction::move>},
    Keyword{"carbonextern", setCarbonExtern},
    Keyword{"netmailextern", setCarbonExtern},
    Keyword{"carbondelete", setCarbonDelete},
    Keyword{"carbonreason", setCarbonReason},
    Keyword{"lockfile", stringStatement<&Config::lockFile>},
    Keyword{"tempoutbound", directoryStatement<&Config::tempOutbound>},
    Keyword{"areafixfrompkt", flagStatement<&Config::areafixFromPkt>},
    Keyword{"areafixkillreports", flagStatement<&Config::areafixKillReports>},
    Keyword{"areafixkillrequests", flagStatement<&Config::areafixKillRequests>},
    Keyword{"filefixkillreports", flagStatement<&Config::filefixKillReports>},
    Keyword{"filefixkillrequests", flagStatement<&Config::filefixKillRequests>},
    Keyword{"createdirs", flagStatement<&Config::createDirs>},
    Keyword{"longdirnames", flagStatement<&Config::longDirNames>},
    Keyword{"splitdirs", flagStatement<&Config::splitDirs>},
    Keyword{"adddlc", flagStatement<&Config::addDlc>},
    Keyword{"filesingledescline", flagStatement<&Config::fileSingleDescLine>},
    Keyword{"filecheckdest", flagStatement<&Config::fileCheckDest>},
    Keyword{"publicgroup", setPublicGroups},
    Keyword{"logechotoscreen", flagStatement<&Config::logEchoToScreen>},
    Keyword{"separatebundles", flagStatement<&Config::separateBundles>},
    Keyword{"carbonandquit", flagStatement<&Config::carbonAndQuit>},
    Keyword{"carbonkeepsb", flagStatement<&Config::carbonKeepSb>},
    Keyword{"ignorecapword", flagStatement<&Config::ignoreCapWord>},
    Keyword{"reportto", stringStatement<&Config::reportTo>},
    Keyword{"defarcmailsize", decimalNumberStatement<&Config::defArcmailSize>},
    Keyword{"areafixmsgsize", decimalNumberStatement<&Config::areafixMsgSize>},
    Keyword{"afterunpack", stringStatement<&Config::afterUnpack>},
    Keyword{"beforepack", stringStatement<&Config::beforePack>},
    Keyword{"processpkt", stringStatement<&Config::processPkt>},
    Keyword{"areafixsplitstr", stringStatement<&Config::areafixSplitStr>},
    Keyword{"areafixorigin", stringStatement<&Config::areafixOrigin>},
    Keyword{"filedescpos", leadingDecimalStatement<&Config::fileDescPos>},
    Keyword{"dlcdigits", leadingDecimalStatement<&Config::dlcDigits>},
    Keyword{"filemaxdupeage", leadingDecimalStatement<&Config::fileMaxDupeAge>},
    Keyword{"filefileumask", leadingOctalStatement<&Config::fileFileUMask>},
    Keyword{"filedirumask", leadingOctalStatement<&Config::fileDirUMask>},
    Keyword{"filelocalpwd", stringStatement<&Config::fileLocalPwd>},
    Keyword{"fileldescstring", stringStatement<&Config::fileLDescString>},
    Keyword{"fidouserlist", stringStatement<&Config::fidoUserList>},
    Keyword{"nodelist", addNodelist},
    Keyword{"diffupdate", setDiffUpdate},
    Keyword{"fullupdate", setFullUpdate},
    Keyword{"defaultzone", setDefaultZone},
    Keyword{"nodelistformat", setNodelistFormat},
    Keyword{"logowner", logOwnerStatement},
    Keyword{"logperm", logPermStatement},
};

// Adding or removing an entry stops the build until this number and its message are changed too,
// so a line lost in an edit is noticed. It checks the count alone: a duplicated keyword that takes
// the place of another passes.
static_assert(kKeywords.size() == 147, "the configuration has 147 keywords");

}  // namespace

// Gives a view, not a copy. The array is a constant with static storage, so the span stays valid
// for the whole run and may be requested at any time, even while other static objects are being
// initialised. The array has internal linkage, which makes this function the way for other source
// files to reach it.
std::span<const Keyword> keywordTable() { return kKeywords; }

}  // namespace histsweep
