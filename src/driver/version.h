// The program's name and version.
#pragma once

namespace histsweep {

constexpr int kVersionMajor = 0;
constexpr int kVersionMinor = 9;
constexpr int kVersionPatch = 6;

}  // namespace histsweep
