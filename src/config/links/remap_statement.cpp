/*
 * Reads one remapping rule, field by field, from state.words. The rule is built in a local Remap
 * and moved into config.remaps as the last step, so each early return leaves the list as it was.
 */
#include "config/links/remap_statement.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace histsweep {
namespace {

// The name and the old address each end at a comma or a tab.
constexpr std::string_view kCommaOrTab = ",\t";

// The field that stands for any name or any address.
constexpr std::string_view kAny = "*";

}  // namespace

int addRemap(ReadState& state, Config& config, RestOfLine rest) {
  if (!rest) {
    state.output.print("Line %d: There are all parameters missing after %s!\n", state.lineNumber,
                       state.keyword());
    return 1;
  }
  Remap remap;

  // Blanks do not end this field, so in "John Doe,*,2:5020/1" the name is "John Doe".
  const std::optional<std::string_view> name = state.words.nextWord(kCommaOrTab);
  if (!name) {
    state.output.print("Line %d: Missing Name or * after %s!\n", state.lineNumber, state.keyword());
    return 1;
  }
  if (*name != kAny) remap.name = std::string(*name);

  const std::optional<std::string_view> oldAddress = state.words.nextWord(kCommaOrTab);
  if (!oldAddress) {
    state.output.print("Line %d: Address or * missing after %s!\n", state.lineNumber,
                       state.keyword());
    return 1;
  }
  if (*oldAddress != kAny) parseAddress(*oldAddress, remap.oldAddress);

  // The separators change here: the new address ends at a blank or tab, no longer at a comma.
  const std::optional<std::string_view> newAddress = state.words.nextWord(kBlankOrTab);
  if (!newAddress) {
    state.output.print("Line %d: Address missing after %s!\n", state.lineNumber, state.keyword());
    return 1;
  }
  parseAddress(*newAddress, remap.newAddress);

  // Looks at the parsed zone instead of the "*" text, so an old address left at zone 0 is refused
  // too when the name is "*". With a name given, zone 0 passes.
  if (!remap.name && remap.oldAddress.zone == 0) {
    state.output.print("Line %d: At least one of the Parameters must not be *\n", state.lineNumber);
    return 1;
  }
  config.remaps.push_back(std::move(remap));
  return 0;
}

}  // namespace histsweep
