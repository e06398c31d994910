#include "platform/output.h"

#include <cstdio>
#include <vector>

namespace histsweep {

void Output::print(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  printTo(Stream::standardOutput, format, arguments);
  va_end(arguments);
}

void Output::printError(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  printTo(Stream::standardError, format, arguments);
  va_end(arguments);
}

void Output::printTo(Stream stream, const char* format, va_list arguments) {
  char small[512];
  va_list again;
  va_copy(again, arguments);
  int length = std::vsnprintf(small, sizeof small, format, arguments);
  if (length < 0) {
    va_end(again);
    return;
  }
  if (static_cast<std::size_t>(length) < sizeof small) {
    write(stream, std::string_view(small, static_cast<std::size_t>(length)));
  } else {
    std::vector<char> large(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    write(stream, std::string_view(large.data(), static_cast<std::size_t>(length)));
  }
  va_end(again);
}

void StandardOutput::write(Stream stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream == Stream::standardOutput ? stdout : stderr);
}

void StandardOutput::flush() {
  std::fflush(stdout);
  std::fflush(stderr);
}

void CapturedOutput::write(Stream stream, std::string_view text) {
  (stream == Stream::standardOutput ? standardOutput : standardError).append(text);
}

}  // namespace histsweep
