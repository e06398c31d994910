#include "platform/host.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace histsweep {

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
