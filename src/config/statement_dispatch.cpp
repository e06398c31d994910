#include "config/statement_dispatch.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "config/ascii_text.h"

namespace histsweep {

namespace {

// The keywords by name, without regard to ASCII case: open addressing over a power-of-two
// table, the hash of a word taken over its lower-cased characters, so that a look-up neither
// copies nor lowers the word.
class KeywordIndex {
 public:
  KeywordIndex() {
    for (const Keyword& keyword : keywordTable()) {
      std::size_t slot = hashOf(keyword.name) & kMask;
      while (slots_[slot] != nullptr) {
        if (equalsIgnoringAsciiCase(slots_[slot]->name, keyword.name)) break;  // the first wins
        slot = (slot + 1) & kMask;
      }
      if (slots_[slot] == nullptr) slots_[slot] = &keyword;
    }
  }

  const Keyword* find(std::string_view word) const {
    std::size_t slot = hashOf(word) & kMask;
    while (slots_[slot] != nullptr) {
      if (equalsIgnoringAsciiCase(slots_[slot]->name, word)) return slots_[slot];
      slot = (slot + 1) & kMask;
    }
    return nullptr;
  }

 private:
  static constexpr std::size_t kSlots = 1024;  // the keywords fill less than a quarter
  static constexpr std::size_t kMask = kSlots - 1;

  // FNV-1a over the lower-cased characters.
  static std::size_t hashOf(std::string_view word) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (char c : word)
      hash = (hash ^ static_cast<unsigned char>(asciiLower(c))) * 0x100000001b3ull;
    return static_cast<std::size_t>(hash ^ (hash >> 32));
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
  state.currentKeyword = std::string(state.words.nextWord(kBlankOrTab).value_or(""));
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
