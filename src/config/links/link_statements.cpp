/*
 * Opens links and fills in their names, addresses and passwords. addLink appends a link with its
 * defaults, and the setters after it act through onCurrentLink on the last link in the list, which
 * is the only record of which link is being defined. The order of statements therefore matters: a
 * setter refines whichever link was opened most recently.
 */
#include "config/links/link_statements.h"

#include "config/lookups.h"
#include "config/value_handlers.h"

namespace histsweep {
namespace {

// Passwords longer than this are cut to it.
constexpr std::size_t kPasswordLength = 8;

// Stores the value, cut to the password length, in `field`: 1 when it had to be cut.
int storePassword(RestOfLine rest, Text& field) {
  // No value stores an empty string rather than leaving the field unset, so a general password
  // read later does not fill it.
  if (!rest) {
    field = std::string();
    return 0;
  }
  // A cut password is still stored, and the 1 only reports the cut: "longsecret" has 10
  // characters, so "longsecr" is kept.
  field = std::string(rest->substr(0, kPasswordLength));
  return rest->size() > kPasswordLength ? 1 : 0;
}

template <Text Link::*field>
int storeSpecificPassword(ReadState&, Config&, Link& link, RestOfLine rest) {
  return storePassword(rest, link.*field);
}

// `link` is the last link; its aka changes through the list, which keeps its index right.
int storeAka(ReadState&, Config& config, Link& link, RestOfLine rest) {
  // Parsing goes into a copy so that link.aka still holds the old address when setLastAka reads it
  // to update the index.
  Address aka = link.aka;
  parseAddress(rest, aka);
  config.links.setLastAka(aka);
  return 0;
}

int storeOurAka(ReadState&, Config& config, Link& link, RestOfLine rest) {
  // The result is stored even when no own address matches: the default from addLink is then
  // replaced by null.
  link.ourAka = findOwnAddress(config, rest.value_or(""));
  return link.ourAka == nullptr ? 2 : 0;
}

// Fills only the specific passwords that are unset. With pktPwd "A" read first, "password B"
// leaves it and gives the other five "B"; a second "password C" then changes the general one
// alone.
int storeGeneralPassword(ReadState&, Config&, Link& link, RestOfLine rest) {
  const int result = storePassword(rest, link.password);
  for (Text Link::*specific : {&Link::pktPwd, &Link::ticPwd, &Link::areaFixPwd, &Link::fileFixPwd,
                               &Link::bbsPwd, &Link::sessionPwd}) {
    if (!(link.*specific)) link.*specific = link.password;
  }
  return result;
}

int storeHandle(ReadState& state, Config&, Link& link, RestOfLine rest) {
  if (!rest) return state.parameterMissing();
  link.handle = std::string(*rest);
  return 0;
}

int storeEmail(ReadState& state, Config&, Link& link, RestOfLine rest) {
  return setString(state, rest, link.email);
}

}  // namespace

Link* currentLink(ReadState& state, Config& config) {
  if (config.links.empty()) {
    state.output.print("Line %d: You must define a link first before you use %s!\n",
                       state.lineNumber, state.keyword());
    return nullptr;
  }
  // back() would give the same link but end the trust in the index, and each later look-up would
  // walk the list.
  return &config.links.lastForRefining();
}

int addLink(ReadState& state, Config& config, RestOfLine rest) {
  // Checked before appending, so a statement without a name adds no link and the previous one
  // remains current.
  if (!rest) {
    state.output.print("Line %d: There is a name missing after %s!\n", state.lineNumber,
                       state.keyword());
    return 1;
  }
  Link& link = config.links.appendLink();
  link.name = std::string(*rest);
  link.areaFix = true;
  link.fileFix = true;
  link.frequestFromUplink = true;
  link.handle = link.name;
  // Takes the first own address defined so far; one defined after this link is not filled in here.
  link.ourAka = config.addresses.empty() ? nullptr : &config.addresses.front();
  return 0;
}

int setAka(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<storeAka>(state, config, rest);
}

int setOurAka(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<storeOurAka>(state, config, rest);
}

int setPassword(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<storeGeneralPassword>(state, config, rest);
}

// Overwrites the field whether or not it is set, as the other specific password setters do, so it
// may come before or after "password" with the same outcome.
int setPktPwd(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<storeSpecificPassword<&Link::pktPwd>>(state, config, rest);
}

int setTicPwd(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<storeSpecificPassword<&Link::ticPwd>>(state, config, rest);
}

int setAreaFixPwd(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<storeSpecificPassword<&Link::areaFixPwd>>(state, config, rest);
}

int setFileFixPwd(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<storeSpecificPassword<&Link::fileFixPwd>>(state, config, rest);
}

int setBbsPwd(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<storeSpecificPassword<&Link::bbsPwd>>(state, config, rest);
}

int setSessionPwd(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<storeSpecificPassword<&Link::sessionPwd>>(state, config, rest);
}

int setHandle(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<storeHandle>(state, config, rest);
}

int setEmail(ReadState& state, Config& config, RestOfLine rest) {
  return onCurrentLink<storeEmail>(state, config, rest);
}

}  // namespace histsweep
