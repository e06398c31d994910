/*
 * Makes sure the value has a word before appending, so a missing address leaves the list
 * unchanged; parseAddress then fills the new entry in place.
 */
#include "config/links/address_statement.h"

namespace histsweep {

int addAddress(ReadState& state, Config& config, RestOfLine rest) {
  std::optional<std::string_view> word;
  if (rest) word = state.words.nextWord(kBlankOrTab);
  if (!word) {
    state.output.print("Line %d: There is an address missing after %s!\n", state.lineNumber,
                       state.keyword());
    return 1;
  }
  parseAddress(*word, config.addresses.emplace_back());
  return 0;
}

}  // namespace histsweep
