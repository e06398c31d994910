// The floor of the configuration load: the least work any reader of the configuration format
// must do, so that bench/run can hold histSweep's whole load against it.
//   config_floor FILE
// It reads the file a piece at a time, splits every line into words (blanks, tabs and carriage
// returns part them; a word that begins with '#' ends the line), keeps each link's address text
// (its "aka") in a hash table, and for every echo area stores its lower-cased name and one pointer
// to the link of each link word, looked up by its text. A link word is a word after the area's name
// and path that begins with a digit and holds ':' or '/': that tells it from an option ("-r") and
// from an option's value ("off", "14", "A") without knowing any option. No option is
// interpreted, the words of every other statement are split and passed over, and nothing is
// freed: the process ends instead.
// Its last line sums up what it loaded:
//   links=N areas=N linkWords=N nameBytes=N words=N
// Exit status 0; 1 when a link word names no link (the line says which); 2 when the file cannot
// be read.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Link {
  const char* address;  // the text of its "aka"
  std::size_t addressSize;
};

struct EchoArea {
  char* name;  // lower-cased, terminated
  Link** links;
  std::size_t linkCount;
};

// Memory handed out in blocks of 1 MiB and never given back.
class Arena {
 public:
  void* take(std::size_t bytes) {
    bytes = (bytes + 7) & ~std::size_t{7};
    if (bytes > left_) {
      const std::size_t block = bytes > kBlock ? bytes : kBlock;
      next_ = static_cast<char*>(std::malloc(block));
      if (next_ == nullptr) outOfMemory();
      left_ = block;
    }
    void* taken = next_;
    next_ += bytes;
    left_ -= bytes;
    return taken;
  }

  [[noreturn]] static void outOfMemory() {
    std::fputs("config_floor: out of memory\n", stderr);
    std::exit(2);
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 20;
  char* next_ = nullptr;
  std::size_t left_ = 0;
};

std::uint64_t load8(const char* at) {
  std::uint64_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Eight characters at a time: one multiplication a block, the last block overlapping the one
// before it when the size is not a multiple of eight, then one more to mix the result.
std::uint64_t hashText(const char* text, std::size_t size) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  std::uint64_t hash = size;
  if (size < 8) {
    for (std::size_t i = 0; i < size; ++i) hash = (hash << 8) | static_cast<unsigned char>(text[i]);
    hash *= kMultiplier;
  } else {
    std::size_t i = 0;
    for (; i + 8 < size; i += 8) hash = (hash ^ load8(text + i)) * kMultiplier;
    hash = (hash ^ load8(text + size - 8)) * kMultiplier;
  }
  // A product's high bits depend on all of its factor's, its low bits only on the low ones:
  // fold the high half down and mix once more, so that every character tells on the low bits
  // that pick a slot.
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDu;
  return hash ^ (hash >> 33);
}

// The links by address text: open addressing, linear probing, at most a quarter full, each
// slot holding its link's hash, so that a look-up reads a link only when the hash is its.
class LinkTable {
 public:
  LinkTable() { resize(1024); }

  // Keeps the first link of an address, as a look-up finds it.
  void insert(Link* link) {
    if (4 * (count_ + 1) > capacity_) resize(2 * capacity_);
    const std::uint64_t hash = hashText(link->address, link->addressSize);
    std::size_t slot = hash & (capacity_ - 1);
    for (; slots_[slot].link != nullptr; slot = (slot + 1) & (capacity_ - 1)) {
      if (slots_[slot].hash == hash &&
          sameText(slots_[slot].link, link->address, link->addressSize)) {
        return;
      }
    }
    slots_[slot] = Slot{hash, link};
    ++count_;
  }

  // The link of that address text, or null.
  Link* find(const char* text, std::size_t size) const {
    const std::uint64_t hash = hashText(text, size);
    for (std::size_t slot = hash & (capacity_ - 1); slots_[slot].link != nullptr;
         slot = (slot + 1) & (capacity_ - 1)) {
      if (slots_[slot].hash == hash && sameText(slots_[slot].link, text, size)) {
        return slots_[slot].link;
      }
    }
    return nullptr;
  }

 private:
  struct Slot {
    std::uint64_t hash;
    Link* link;  // null: the slot is free
  };

  // Up to 16 characters in two loads of eight, overlapping, without a call.
  static bool sameText(const Link* link, const char* text, std::size_t size) {
    if (link->addressSize != size) return false;
    const char* const address = link->address;
    if (size >= 8 && size <= 16) {
      return load8(address) == load8(text) && load8(address + size - 8) == load8(text + size - 8);
    }
    return std::memcmp(address, text, size) == 0;
  }

  void resize(std::size_t capacity) {
    Slot* const old = slots_;
    const std::size_t oldCapacity = capacity_;
    slots_ = static_cast<Slot*>(std::calloc(capacity, sizeof(Slot)));
    if (slots_ == nullptr) Arena::outOfMemory();
    capacity_ = capacity;
    count_ = 0;
    for (std::size_t i = 0; i < oldCapacity; ++i) {
      if (old[i].link != nullptr) insert(old[i].link);
    }
  }

  Slot* slots_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t count_ = 0;
};

// A list that grows by doubling, its old storage left behind.
template <typename T>
class Growing {
 public:
  void push(const T& value) {
    if (size_ == capacity_) {
      capacity_ = capacity_ == 0 ? 64 : 2 * capacity_;
      T* grown = static_cast<T*>(std::malloc(capacity_ * sizeof(T)));
      if (grown == nullptr) Arena::outOfMemory();
      if (size_ > 0) std::memcpy(grown, items_, size_ * sizeof(T));
      items_ = grown;
    }
    items_[size_++] = value;
  }
  std::size_t size() const { return size_; }
  T* data() const { return items_; }
  void clear() { size_ = 0; }

 private:
  T* items_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

struct Word {
  const char* text;
  std::size_t size;
};

// Blanks, tabs and carriage returns part words.
constexpr struct BlankTable {
  bool blank[256] = {};
  constexpr BlankTable() { blank[' '] = blank['\t'] = blank['\r'] = true; }
} kBlanks;

bool isBlank(char c) { return kBlanks.blank[static_cast<unsigned char>(c)]; }

const char* skipBlanks(const char* at, const char* end) {
  while (at < end && isBlank(*at)) ++at;
  return at;
}

// The word at `at` (not a blank), and `at` moved past it.
Word takeWord(const char** at, const char* end) {
  const char* const start = *at;
  const char* scan = start;
  while (scan < end && !isBlank(*scan)) ++scan;
  *at = scan;
  return Word{start, static_cast<std::size_t>(scan - start)};
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

template <std::size_t kSize>
bool isKeyword(const Word& word, const char (&lowerKeyword)[kSize]) {
  constexpr std::size_t size = kSize - 1;
  if (word.size != size) return false;
  for (std::size_t i = 0; i < size; ++i) {
    if (lowerAscii(word.text[i]) != lowerKeyword[i]) return false;
  }
  return true;
}

// The file's lines, read a piece at a time into one buffer that a longer line grows.
class LineReader {
 public:
  // Opens the file, or exits with status 2.
  explicit LineReader(const char* path) : path_(path) {
    descriptor_ = open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0) failed("");
    buffer_ = static_cast<char*>(std::malloc(capacity_));
    if (buffer_ == nullptr) Arena::outOfMemory();
  }

  // The next line without its '\n', valid until the next call; false at the end of the file.
  bool next(const char** line, const char** lineEnd) {
    for (;;) {
      const char* const newline =
          static_cast<const char*>(std::memchr(buffer_ + start_, '\n', filled_ - start_));
      if (newline != nullptr) {
        *line = buffer_ + start_;
        *lineEnd = newline;
        start_ = static_cast<std::size_t>(newline - buffer_) + 1;
        return true;
      }
      if (ended_) {
        if (start_ == filled_) return false;
        *line = buffer_ + start_;
        *lineEnd = buffer_ + filled_;
        start_ = filled_;
        return true;
      }
      fill();
    }
  }

 private:
  // Moves the unfinished line to the front (growing the buffer when it fills it) and reads on.
  void fill() {
    if (start_ > 0) {
      std::memmove(buffer_, buffer_ + start_, filled_ - start_);
      filled_ -= start_;
      start_ = 0;
    }
    if (filled_ == capacity_) {
      capacity_ *= 2;
      buffer_ = static_cast<char*>(std::realloc(buffer_, capacity_));
      if (buffer_ == nullptr) Arena::outOfMemory();
    }
    ssize_t got;
    do {
      got = read(descriptor_, buffer_ + filled_, capacity_ - filled_);
    } while (got < 0 && errno == EINTR);
    if (got < 0) failed("reading ");
    if (got == 0) ended_ = true;
    filled_ += static_cast<std::size_t>(got > 0 ? got : 0);
  }

  [[noreturn]] void failed(const char* what) const {
    std::fprintf(stderr, "config_floor: %s%s: %s\n", what, path_, std::strerror(errno));
    std::exit(2);
  }

  const char* path_;
  int descriptor_ = -1;
  char* buffer_ = nullptr;
  std::size_t capacity_ = 64 * 1024;
  std::size_t start_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: config_floor FILE\n", stderr);
    return 2;
  }
  LineReader reader(argv[1]);
  Arena arena;
  LinkTable linkTable;
  Growing<Link*> links;
  Growing<EchoArea> areas;
  Growing<Link*> areaLinks;
  Link* currentLink = nullptr;
  std::size_t linkWords = 0;
  std::size_t nameBytes = 0;
  std::size_t lineNumber = 0;
  std::size_t wordCount = 0;

  const char* line = nullptr;
  const char* lineEnd = nullptr;
  while (reader.next(&line, &lineEnd)) {
    ++lineNumber;
    const char* at = skipBlanks(line, lineEnd);
    if (at == lineEnd || *at == '#') continue;
    const Word keyword = takeWord(&at, lineEnd);
    ++wordCount;
    // The next word of the line, or an empty one at its end.
    const auto nextWord = [&at, lineEnd, &wordCount]() {
      at = skipBlanks(at, lineEnd);
      if (at == lineEnd || *at == '#') return Word{at, 0};
      ++wordCount;
      return takeWord(&at, lineEnd);
    };

    if (isKeyword(keyword, "link")) {
      currentLink = static_cast<Link*>(arena.take(sizeof(Link)));
      *currentLink = Link{nullptr, 0};
      links.push(currentLink);
    } else if (isKeyword(keyword, "aka")) {
      const Word address = nextWord();
      if (currentLink != nullptr && address.size > 0) {
        char* const text = static_cast<char*>(arena.take(address.size));
        std::memcpy(text, address.text, address.size);
        currentLink->address = text;
        currentLink->addressSize = address.size;
        linkTable.insert(currentLink);
      }
    } else if (isKeyword(keyword, "echoarea")) {
      const Word name = nextWord();
      if (name.size == 0) continue;
      EchoArea area;
      area.name = static_cast<char*>(arena.take(name.size + 1));
      for (std::size_t i = 0; i < name.size; ++i) area.name[i] = lowerAscii(name.text[i]);
      area.name[name.size] = '\0';
      nameBytes += name.size;
      nextWord();  // the path

      // A link word begins with a digit and holds ':' or '/'; every other word is an option or
      // an option's value.
      areaLinks.clear();
      for (;;) {
        at = skipBlanks(at, lineEnd);
        if (at == lineEnd || *at == '#') break;
        ++wordCount;
        if (*at < '0' || *at > '9') {
          takeWord(&at, lineEnd);
          continue;
        }
        const char* const start = at;
        bool address = false;
        for (; at < lineEnd && !isBlank(*at); ++at) address |= *at == ':' || *at == '/';
        if (!address) continue;
        const std::size_t size = static_cast<std::size_t>(at - start);
        Link* const link = linkTable.find(start, size);
        if (link == nullptr) {
          std::printf("line %zu: no link has the address %.*s\n", lineNumber,
                      static_cast<int>(size), start);
          return 1;
        }
        areaLinks.push(link);
      }
      area.linkCount = areaLinks.size();
      area.links = static_cast<Link**>(arena.take(area.linkCount * sizeof(Link*)));
      if (area.linkCount > 0) {
        std::memcpy(area.links, areaLinks.data(), area.linkCount * sizeof(Link*));
      }
      linkWords += area.linkCount;
      areas.push(area);
    }
    while (nextWord().size > 0) {  // the words of any other statement: split, nothing more
    }
  }

  std::printf("links=%zu areas=%zu linkWords=%zu nameBytes=%zu words=%zu\n", links.size(),
              areas.size(), linkWords, nameBytes, wordCount);
  return 0;
}
