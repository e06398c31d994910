#include "platform/host.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace histsweep {
namespace {

// A whole text read beforehand, served a piece at a time.
class WholeTextSource final : public TextSource {
 public:
  explicit WholeTextSource(std::string text) : text_(std::move(text)) {}
  Status read(char* buffer, std::size_t capacity, std::size_t* got) override {
    *got = std::min(capacity, text_.size() - position_);
    std::copy_n(text_.data() + position_, *got, buffer);
    position_ += *got;
    return Status::ok();
  }

 private:
  std::string text_;
  std::size_t position_ = 0;
};

}  // namespace

Status Host::openTextFile(const std::string& path, std::unique_ptr<TextSource>* source,
                          FileId* id) {
  std::string text;
  Status status = readTextFile(path, &text, id);
  if (status.isOk()) *source = std::make_unique<WholeTextSource>(std::move(text));
  return status;
}

Status File::copyTo(File& target, std::uint64_t fromOffset, std::uint64_t toOffset,
                    std::uint64_t length) {
  std::vector<std::uint8_t> buffer(
      static_cast<std::size_t>(std::min<std::uint64_t>(length, std::uint64_t{1} << 20)));
  while (length > 0) {
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
    std::size_t got = 0;
    Status status = readAt(fromOffset, buffer.data(), chunk, &got);
    if (!status.isOk()) return status;
    if (got == 0) return Status::systemError("copying past the end of a file", EIO);
    status = target.writeAt(toOffset, buffer.data(), got);
    if (!status.isOk()) return status;
    fromOffset += got;
    toOffset += got;
    length -= got;
  }
  return Status::ok();
}

}  // namespace histsweep
