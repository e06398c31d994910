#include "config/statement_dispatch.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "config/ascii_text.h"

namespace histsweep {

namespace {

// The keywords by name, without regard to ASCII case: open addressing over a power-of-two
// table, by a hash that ignores case, so that a look-up neither copies nor lowers the word.
class KeywordIndex {
 public:
  KeywordIndex() {
    for (const Keyword& keyword : keywordTable()) {
      const Keyword*& slot = slots_[slotOf(keyword.name)];
      if (slot == nullptr) slot = &keyword;  // the first of a name wins
    }
  }

  const Keyword* find(std::string_view word) const { return slots_[slotOf(word)]; }

 private:
  static constexpr std::size_t kSlots = 1024;  // the keywords fill less than a quarter
  static constexpr std::size_t kMask = kSlots - 1;

  // A hash that ignores ASCII case: every byte with the bit 0x20 set makes an upper-case letter
  // its lower-case one (and may join other pairs of characters, which the comparison of the
  // names tells apart). The first and the last eight characters, and the length.
  static std::size_t hashOf(std::string_view word) {
    constexpr std::uint64_t kCaseBits = 0x2020202020202020ull;
    const std::size_t size = word.size();
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    if (size >= 8) {
      std::memcpy(&first, word.data(), 8);
      std::memcpy(&last, word.data() + size - 8, 8);
    } else {
      std::memcpy(&first, word.data(), size);
    }
    const std::uint64_t hash = ((first | kCaseBits) * 0x9E3779B97F4A7C15ull) ^
                               ((last | kCaseBits) * 0xBF58476D1CE4E5B9ull) ^ size;
    return static_cast<std::size_t>(hash ^ (hash >> 29) ^ (hash >> 47));
  }

  // The slot that holds the keyword named `word`, or the empty one where it would go.
  std::size_t slotOf(std::string_view word) const {
    std::size_t slot = hashOf(word) & kMask;
    while (slots_[slot] != nullptr && !equalsIgnoringAsciiCase(slots_[slot]->name, word)) {
      slot = (slot + 1) & kMask;
    }
    return slot;
  }

  std::array<const Keyword*, kSlots> slots_{};
};

}  // namespace

const Keyword* findKeyword(std::string_view word) {
  static const KeywordIndex index;
  return index.find(word);
}

int handleStatement(ReadState& state, Config& config, std::string_view line) {
  state.line = line;
  state.words.reset(line);
  state.currentKeyword.assign(state.words.nextWord(kBlankOrTab).value_or(""));
  const Keyword* keyword = findKeyword(state.currentKeyword);
  if (keyword == nullptr || keyword->handler == nullptr) {
    state.output.print("Unrecognized line(%d): %s\n", state.lineNumber, std::string(line).c_str());
    return 0;
  }
  const int result = keyword->handler(state, config, state.words.restOfLine());
  if (result != 0) {
    state.output.print("Error %d (line %d): %s\n", result, state.lineNumber,
                       keyword->hidesValue ? state.keyword() : std::string(line).c_str());
    state.configFailed = true;
  }
  return result;
}

}  // namespace histsweep
