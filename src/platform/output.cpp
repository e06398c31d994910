#include "platform/output.h"

#include <cstdio>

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

std::string percentEncoded(std::string_view text, bool (*escaped)(unsigned char byte)) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string written;
  written.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (escaped(byte)) {
      written += '%';
      written += kHexDigits[byte >> 4];
      written += kHexDigits[byte & 0x0F];
    } else {
      written += c;
    }
  }
  return written;
}

std::string oneLine(std::string_view text) {
  return percentEncoded(text, [](unsigned char byte) { return byte < 0x20 || byte == 0x7F; });
}

std::string formatText(const char* format, va_list arguments) {
  char small[512];
  va_list again;
  // The first vsnprintf uses up `arguments`, so the second pass needs its own copy, taken before
  // it.
  va_copy(again, arguments);
  const int length = std::vsnprintf(small, sizeof small, format, arguments);
  std::string text;
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(length));
  } else if (length >= 0) {
    // A length of 512 already overflows `small`, which must also hold the terminating null; 513
    // bytes are made here and the null is cut off afterwards.
    text.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(length));
  }
  va_end(again);
  return text;
}

void Output::printTo(Stream stream, const char* format, va_list arguments) {
  write(stream, formatText(format, arguments));
}

void StandardOutput::write(Stream stream, std::string_view text) {
  // What standard output holds comes before every line on standard error, wherever both go.
  if (stream == Stream::standardError) std::fflush(stdout);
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
