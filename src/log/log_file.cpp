/*
 * Appends log entries to a text file in sections, each running from openLog() to closeLog().
 * writeLog() filters by level, puts the section line before the first entry and builds the whole
 * text in memory before it touches the file. The headerWritten flag links the calls: writeLog()
 * sets it, and closeLog() reads it to learn whether there is a section to end.
 */
#include "log/log_file.h"

#include <cstdarg>
#include <cstdio>

namespace histsweep {
namespace {

constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Shown for a day or month number outside its range, which a sane clock never gives.
constexpr const char* kUnknownName = "???";

// The line end of a text file on this platform.
constexpr char kLineEnd[] = "\n";

// The attribute lets the compiler check the arguments against the format; it counts parameters
// from 1, so the format is 2 and its arguments begin at 3.
void appendFormatted(std::string& text, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

void appendFormatted(std::string& text, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  text += formatText(format, arguments);
  va_end(arguments);
}

// Weekdays count from 0 for Sunday, while the months below count from 1.
const char* dayName(int weekday) {
  return weekday >= 0 && weekday < 7 ? kDayNames[weekday] : kUnknownName;
}

const char* monthName(int month) {
  return month >= 1 && month <= 12 ? kMonthNames[month - 1] : kUnknownName;
}

// The added 100 keeps a negative year from giving a negative remainder: 2026 gives 26, and -1
// gives -1 + 100 = 99.
unsigned twoDigitYear(int year) { return static_cast<unsigned>((year % 100 + 100) % 100); }

}  // namespace

std::unique_ptr<LogFile> openLog(Host& host, Output& output, const std::string& fileName,
                                 const std::string& appName, const std::string& levels,
                                 std::int32_t echo) {
  std::unique_ptr<File> file;
  if (!host.openFile(fileName, FileMode::append, &file).isOk() || !file) return nullptr;
  auto log = std::make_unique<LogFile>(host, output);
  log->levels = levels;
  log->appName = appName;
  log->file = std::move(file);
  log->isOpen = 1;
  log->headerWritten = 0;
  log->echo = echo;
  return log;
}

void writeLog(LogFile* log, char level, const char* format, ...) {
  if (log == nullptr || log->isOpen == 0) return;
  // Checked before the clock is read or anything is formatted, so an entry that is not wanted
  // costs little and does not start the section.
  if (level == '\0' || log->levels.find(level) == std::string::npos) return;

  // Read once for both lines, so the date in the section line and the time of its first entry
  // belong to the same moment.
  const LocalTime local = log->host.localTime(log->host.now());

  std::string sectionLine;
  if (log->headerWritten == 0) {
    appendFormatted(sectionLine, "----------  %3s %02u %3s %02u, %s\n", dayName(local.weekday),
                    static_cast<unsigned>(local.day), monthName(local.month),
                    twoDigitYear(local.year), log->appName.c_str());
    log->headerWritten = 1;
  }

  std::string entry;
  appendFormatted(entry, "%c %02u.%02u.%02u  ", level, static_cast<unsigned>(local.hour),
                  static_cast<unsigned>(local.minute), static_cast<unsigned>(local.second));
  va_list arguments;
  va_start(arguments, format);
  entry += formatText(format, arguments);
  va_end(arguments);
  entry += kLineEnd;

  // One append per entry: the entry is in the file when writeLog returns. Write errors are
  // not reported; the section counts as headed either way.
  const std::string fileText = sectionLine + entry;
  (void)log->file->append(fileText.data(), fileText.size());

  if (log->echo != 0) log->output.write(Stream::standardOutput, entry);
}

void closeLog(std::unique_ptr<LogFile> log) {
  if (!log) return;
  if (log->isOpen == 1) {
    // The last entry already ended its line, so one more line end makes the empty line. The size
    // is taken less one to leave out the terminating zero.
    if (log->headerWritten == 1) (void)log->file->append(kLineEnd, sizeof kLineEnd - 1);
    (void)log->file->close();
    log->isOpen = 0;
  }
}

}  // namespace histsweep
