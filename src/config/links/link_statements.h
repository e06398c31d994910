// The link statements: "link" opens a link at the end of the configuration's links, and the
// statements after it (until the next "link") give that link its address, own address, name,
// passwords and e-mail address. The link options are in link_options.h.
#pragma once

#include "config/config.h"
#include "config/read_state.h"

namespace histsweep {

// The link that the link statements refine: the last one defined. With no link yet it prints
// "Line %d: You must define a link first before you use %s!\n" and gives null; the statement
// then changes nothing and gives 1. Its aka changes only through LinkList::setLastAka, so that
// the links' index stays trusted.
Link* currentLink(ReadState& state, Config& config);

// The handler of a statement that refines the current link, called only once there is one. It
// leaves the link's aka alone but through LinkList::setLastAka.
using LinkStatementHandler = int (*)(ReadState& state, Config& config, Link& link, RestOfLine rest);

// Runs `handler` on the current link, or gives 1 after the link guard's message.
template <LinkStatementHandler handler>
int onCurrentLink(ReadState& state, Config& config, RestOfLine rest) {
  Link* link = currentLink(state, config);
  if (link == nullptr) return 1;
  return handler(state, config, *link, rest);
}

// "link": appends a link named by the whole value, with areafix, filefix and file requests from
// the uplink on, its handle equal to its name, and the system's main address as its own address
// (none when no "address" came before). No value: "Line %d: There is a name missing after %s!\n",
// 1.
int addLink(ReadState& state, Config& config, RestOfLine rest);

// "aka": reads the value into the link's address; text that is no address leaves the address
// as it was. Always 0.
int setAka(ReadState& state, Config& config, RestOfLine rest);

// "ouraka": the first of the system's own addresses equal to the value. None equal: the link has
// no own address, 2 without a message.
int setOurAka(ReadState& state, Config& config, RestOfLine rest);

// The password statements. A value of up to 8 characters is stored and gives 0; a longer one is
// cut to its first 8 and gives 1 without a message; no value stores the empty text and gives 0.
// "password" sets the general password and gives the same text to every specific password that
// is still unset.
int setPassword(ReadState& state, Config& config, RestOfLine rest);
int setPktPwd(ReadState& state, Config& config, RestOfLine rest);
int setTicPwd(ReadState& state, Config& config, RestOfLine rest);
int setAreaFixPwd(ReadState& state, Config& config, RestOfLine rest);
int setFileFixPwd(ReadState& state, Config& config, RestOfLine rest);
int setBbsPwd(ReadState& state, Config& config, RestOfLine rest);
int setSessionPwd(ReadState& state, Config& config, RestOfLine rest);

// "handle": the link's second name, the whole value. No value: "Line %d: Parameter missing after
// %s!\n", 1.
int setHandle(ReadState& state, Config& config, RestOfLine rest);

// "email": the whole value. No value: "Line %d: There is a parameter missing after %s!\n", 1.
int setEmail(ReadState& state, Config& config, RestOfLine rest);

}  // namespace histsweep
