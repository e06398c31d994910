// A netmail remapping rule: mail that matches a name, an address or both is readdressed.
#pragma once

#include "config/links/address.h"
#include "config/links/link.h"

namespace histsweep {

struct Remap {
  Address oldAddress;  // a zone of 0 stands for any address
  Address newAddress;
  Text name;  // absent stands for any name
};

}  // namespace histsweep
