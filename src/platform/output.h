// The one sink for everything histSweep prints. The system's messages are printf formats; the
// standard sink writes them to standard output and standard error, and tests capture them.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace histsweep {

enum class Stream { standardOutput, standardError };

// `text` with every byte for which `escaped` holds written as %XX (two upper-case hex digits).
std::string percentEncoded(std::string_view text, bool (*escaped)(unsigned char byte));

// `text` fit to stand in one line of histSweep's own: every control byte (0x00-0x1F, 0x7F)
// written as %XX, every other byte as it is. For each argument, path or name that a line on
// standard error repeats, so that no value can end the line or write a line of its own.
std::string oneLine(std::string_view text);

// The text a printf format gives with its arguments; empty for a format the C library rejects.
std::string formatText(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));

class Output {
 public:
  virtual ~Output() = default;
  virtual void write(Stream stream, std::string_view text) = 0;
  virtual void flush() = 0;

  // printf to standard output.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // printf to standard error.
  void printError(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void printTo(Stream stream, const char* format, va_list arguments)
      __attribute__((format(printf, 3, 0)));
};

// Writes to the process's standard output and standard error, standard output flushed before
// each write to standard error.
class StandardOutput final : public Output {
 public:
  void write(Stream stream, std::string_view text) override;
  void flush() override;
};

// Keeps everything written, per stream.
class CapturedOutput final : public Output {
 public:
  void write(Stream stream, std::string_view text) override;
  void flush() override {}

  std::string standardOutput;
  std::string standardError;
};

}  // namespace histsweep
