/*
 * Turns the option statements of a configuration into changes to the link defined last. Each
 * public setter passes a worker function to onCurrentLink as a template argument, and the worker
 * checks the value and writes the field. Workers that serve several fields with the same value
 * rules are templates over a pointer to member, so the setter picks both the rule and the field at
 * compile time. A result of 0 means the statement was accepted, and 2 that its value is not one of
 * the accepted words.
 */
#include "config/links/link_options.h"

#include <array>
#include <utility>

#include "config/ascii_text.h"
#include "config/links/link_statements.h"
#include "config/number_text.h"
#include "config/value_handlers.h"

namespace histsweep {
namespace {

// A whole value equal to `word` without regard to ASCII case; no value equals no word.
bool valueIs(RestOfLine rest, std::string_view word) {
  // The optional is tested first, because reading an empty one is undefined; a missing value thus
  // fails every word test.
  return rest && equalsIgnoringAsciiCase(*rest, word);
}

// "on" sets the switch, "off" leaves it; nothing else is accepted.
template <bool Link::*field>
int switchOnOrKeep(ReadState&, Config&, Link& link, RestOfLine rest) {
  if (valueIs(rest, "on")) {
    link.*field = true;
    return 0;
  }
  return valueIs(rest, "off") ? 0 : 2;
}

// Only "on" is accepted.
template <bool Link::*field>
int switchOnOnly(ReadState&, Config&, Link& link, RestOfLine rest) {
  if (!valueIs(rest, "on")) return 2;
  link.*field = true;
  return 0;
}

// Only "off" is accepted: the switch is on from the "link" statement.
template <bool Link::*field>
int switchOffOnly(ReadState&, Config&, Link& link, RestOfLine rest) {
  if (!valueIs(rest, "off")) return 2;
  link.*field = false;
  return 0;
}

// The value parameter has no name because it is not looked at: with "off" after the keyword the
// switch still becomes true.
template <bool Link::*field>
int switchAlwaysOn(ReadState&, Config&, Link& link, RestOfLine) {
  link.*field = true;
  return 0;
}

// Takes its word from state.words and not from the rest of the line, so text after the first word
// has no effect: "off later" clears the switch. Both words write the field, so the last such
// statement for a link decides.
int storeFrequestFromUplink(ReadState& state, Config&, Link& link, RestOfLine) {
  const std::optional<std::string_view> word = state.words.nextWord(kBlankOrTab);
  if (!word) return 1;
  if (equalsIgnoringAsciiCase(*word, "on")) {
    link.frequestFromUplink = true;
  } else if (equalsIgnoringAsciiCase(*word, "off")) {
    link.frequestFromUplink = false;
  } else {
    return 2;
  }
  return 0;
}

// The field starts as SecureSetting::off, and no word leads back to it: "off" falls into the last
// branch and is refused. Between "secure" and "on" the later statement wins.
template <SecureSetting Link::*field>
int secureOrOn(ReadState& state, Config&, Link& link, RestOfLine rest) {
  if (!rest) return state.parametersMissing();
  if (valueIs(rest, "secure")) {
    link.*field = SecureSetting::secure;
  } else if (valueIs(rest, "on")) {
    link.*field = SecureSetting::on;
  } else {
    return 2;
  }
  return 0;
}

// Absent until the statement is read; then 1 for "on" and 0 for any other word, "off" and
// typing errors alike.
template <std::optional<std::uint8_t> Link::*field>
int onOrAnyOther(ReadState& state, Config&, Link& link, RestOfLine rest) {
  if (!rest) return state.parameterMissing();
  // Storing 0 still makes the optional hold a value, which is how a reader tells a statement with
  // another word from no statement at all.
  link.*field = static_cast<std::uint8_t>(valueIs(rest, "on") ? 1 : 0);
  return 0;
}

// Builds the number digit by digit: "30" gives 0 * 10 + 3 = 3, then 3 * 10 + 0 = 30. The
// arithmetic is unsigned, so a value that is too large wraps without undefined behaviour:
// "4294967297" is stored as 1.
int storeAutoPause(ReadState& state, Config&, Link& link, RestOfLine rest) {
  // The digit test must come before the loop, which subtracts '0' from each character without
  // looking at it. A value with another character is answered like a missing one.
  if (!rest || !isDigitsOnly(*rest)) return state.parameterMissing();
  std::uint32_t value = 0;
  for (char digit : *rest) value = value * 10u + static_cast<std::uint32_t>(digit - '0');
  link.autoPause = value;
  return 0;
}

// Parsing, messages and the result code all come from setNumber, so its rules apply here and not
// those of storeAutoPause.
template <std::uint32_t Link::*field>
int decimalNumber(ReadState& state, Config&, Link& link, RestOfLine rest) {
  return setNumber(state, rest, 10, link.*field);
}

// setString receives the link's own field by way of the member pointer, and its result becomes the
// result of the statement.
template <Text Link::*field>
int text(ReadState& state, Config&, Link& link, RestOfLine rest) {
  return setString(state, rest, link.*field);
}

// Unlike the plain texts, the file must open for reading when the statement is read, so a file
// created only later is not accepted.
int storeForwardRequestFile(ReadState& state, Config&, Link& link, RestOfLine rest) {
  return setFileName(state, rest, link.forwardRequestFile);
}

int storeEchoMailFlavour(ReadState& state, Config&, Link& link, RestOfLine rest) {
  if (!rest) return state.parameterMissing();
  // The word is looked up before anything is written, so an unknown one leaves the flavour set
  // earlier in place.
  const std::optional<Flavour> flavour = flavourNamed(*rest);
  if (!flavour) {
    // A string_view need not end in a null character, which %s relies on, hence the std::string.
    // The temporary lives until print has returned.
    state.output.print("Line %d: Unknown echomail flavour %s!\n", state.lineNumber,
                       std::string(*rest).c_str());
    return 2;
  }
  link.echoMailFlavour = *flavour;
  return 0;
}

// Follows the same steps as storeEchoMailFlavour with its own field and message; a change to how
// flavours are read belongs in flavourNamed, which both use.
int storeFileEchoFlavour(ReadState& state, Config&, Link& link, RestOfLine rest) {
  if (!rest) return state.parameterMissing();
  const std::optional<Flavour> flavour = flavourNamed(*rest);
  if (!flavour) {
    state.output.print("Line %d: Unknown fileecho flavour %s!\n", state.lineNumber,
                       std::string(*rest).c_str());
    return 2;
  }
  link.fileEchoFlavour = *flavour;
  return 0;
}

int storePacker(ReadState& state, Config& config, Link& link, RestOfLine rest) {
  if (!rest) return state.parameterMissing();
  // The loop variable has to be a reference: &pack must be the address of the element in
  // config.packs, and the address of a copy would dangle after the loop. The link does not own the
  // rule, so the element must stay where it is for as long as the link points to it.
  for (const PackRule& pack : config.packs) {
    if (equalsIgnoringAsciiCase(pack.name, *rest)) {
      link.packer = &pack;
      return 0;
    }
  }
  state.output.print("Line %d: Packer %s not found for packer statement!\n", state.lineNumber,
                     std::string(*rest).c_str());
  return 2;
}

}  // namespace

std::optional<Flavour> flavourNamed(std::string_view word) {
  // A new flavour needs an entry here and a larger array size. If the size exceeded the entries,
  // the spare ones would have an empty name and Flavour::normal, and an empty word would then
  // match.
  static constexpr std::array<std::pair<std::string_view, Flavour>, 5> kFlavours = {{
      {"hold", Flavour::hold},
      {"normal", Flavour::normal},
      {"direct", Flavour::direct},
      {"crash", Flavour::crash},
      {"immediate", Flavour::immediate},
  }};
  for (const auto& [name, flavour] : kFlavours) {
    if (equalsIgnoringAsciiCase(word, name)) return flavour;
  }
  return std::nullopt;
}

int setAutoAreaCreate(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<switchOnOrKeep<&Link::autoAreaCreate>>(state, config, rest);
}

int setAutoFileCreate(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<switchOnOrKeep<&Link::autoFileCreate>>(state, config, rest);
}

// The field starts false and only "on" is accepted, so this statement cannot turn it off again for
// the same link.
int setForwardRequests(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<switchOnOnly<&Link::forwardRequests>>(state, config, rest);
}

int setFrequestFromUplink(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<storeFrequestFromUplink>(state, config, rest);
}

// addLink has already set the switch, so "off" is the only word that would change anything.
int setAreaFix(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<switchOffOnly<&Link::areaFix>>(state, config, rest);
}

int setFileFix(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<switchOffOnly<&Link::fileFix>>(state, config, rest);
}

int setPause(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<switchAlwaysOn<&Link::pause>>(state, config, rest);
}

int setNoTic(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<switchAlwaysOn<&Link::noTic>>(state, config, rest);
}

int setForwardPkts(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<secureOrOn<&Link::forwardPkts>>(state, config, rest);
}

int setAllowEmptyPktPwd(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<secureOrOn<&Link::allowEmptyPktPwd>>(state, config, rest);
}

int setAllowExport(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<onOrAnyOther<&Link::allowExport>>(state, config, rest);
}

int setAllowImport(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<onOrAnyOther<&Link::allowImport>>(state, config, rest);
}

int setMandatory(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<onOrAnyOther<&Link::mandatory>>(state, config, rest);
}

// Has a worker of its own because its number wraps modulo 2^32 and is checked for digits here, not
// in setNumber.
int setAutoPause(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<storeAutoPause>(state, config, rest);
}

int setLevel(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<decimalNumber<&Link::level>>(state, config, rest);
}

int setArcmailSize(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<decimalNumber<&Link::arcmailSize>>(state, config, rest);
}

int setAutoAreaCreateFile(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<text<&Link::autoAreaCreateFile>>(state, config, rest);
}

int setAutoFileCreateFile(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<text<&Link::autoFileCreateFile>>(state, config, rest);
}

int setAutoAreaCreateDefaults(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<text<&Link::autoAreaCreateDefaults>>(state, config, rest);
}

int setAutoFileCreateDefaults(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<text<&Link::autoFileCreateDefaults>>(state, config, rest);
}

int setRemoteRobotName(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<text<&Link::remoteRobotName>>(state, config, rest);
}

int setForwardRequestFile(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<storeForwardRequestFile>(state, config, rest);
}

int setEchoMailFlavour(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<storeEchoMailFlavour>(state, config, rest);
}

int setFileEchoFlavour(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<storeFileEchoFlavour>(state, config, rest);
}

// The packers are searched as the statement is read, so the packer's definition has to come
// earlier in the configuration than this statement.
int setPacker(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<storePacker>(state, config, rest);
}

}  // namespace histsweep
