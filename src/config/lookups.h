// Look-ups over the configuration that the statements use while the file is read.
#pragma once

#include <string_view>

#include "config/config.h"

namespace histsweep {

// The first of the system's own addresses equal to the address the text gives, or null. The
// text is read into an address that starts as 0:0/0.0, so text that is no address matches an
// own address 0:0/0.0.
const Address* findOwnAddress(const Config& config, std::string_view text);

// The first of the system's own addresses equal to `address`, or null.
const Address* findOwnAddress(const Config& config, const Address& address);

// The first link, in definition order, whose aka equals the address the text gives, or null.
// The text is read as for findOwnAddress.
const Link* findLinkByAddress(const Config& config, std::string_view text);

}  // namespace histsweep
