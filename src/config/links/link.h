// A link: another FTN system with which this system exchanges mail. A "link" statement opens
// one; the link statements after it (until the next "link") refine it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/links/address.h"

namespace histsweep {

struct PackRule;

using Text = std::optional<std::string>;

enum class Flavour : std::uint8_t { normal = 0, hold = 1, crash = 2, direct = 3, immediate = 4 };

// "forwardpkts" and "allowemptypktpwd": neither word given, "secure", or "on".
enum class SecureSetting : std::uint8_t { off = 0, secure = 1, on = 2 };

struct Link {
  Address aka;                      // the link's address
  const Address* ourAka = nullptr;  // the own address used with this link, in Config::addresses
  std::string name;
  // The general password; "password" also fills the specific ones that are still unset.
  Text password;
  Text pktPwd;
  Text ticPwd;
  Text areaFixPwd;
  Text fileFixPwd;
  Text bbsPwd;
  Text sessionPwd;
  std::string handle;  // the link's second name; its name until a "handle" statement
  Text email;

  bool autoAreaCreate = false;
  bool autoFileCreate = false;
  bool areaFix = false;  // a "link" statement sets it
  bool fileFix = false;  // a "link" statement sets it
  bool forwardRequests = false;
  bool frequestFromUplink = false;  // a "link" statement sets it
  SecureSetting allowEmptyPktPwd = SecureSetting::off;
  SecureSetting forwardPkts = SecureSetting::off;
  const PackRule* packer = nullptr;  // in Config::packs
  Flavour echoMailFlavour = Flavour::normal;
  Flavour fileEchoFlavour = Flavour::normal;
  Text linkGrp;
  std::vector<std::string> accessGrp;
  Text autoAreaCreateFile;
  Text autoFileCreateFile;
  Text autoAreaCreateDefaults;
  Text autoFileCreateDefaults;
  Text forwardRequestFile;
  Text remoteRobotName;
  bool noTic = false;
  bool pause = false;
  std::uint32_t autoPause = 0;
  std::uint32_t level = 0;
  std::uint32_t arcmailSize = 0;
  // Absent until their statement is read; then 1 for "on" and 0 for any other word. An area
  // that the link is attached to reads them (areas/area_links.h).
  std::optional<std::uint8_t> allowExport;
  std::optional<std::uint8_t> allowImport;
  std::optional<std::uint8_t> mandatory;
  std::vector<std::string> optGrp;
};

}  // namespace histsweep
