// The mail system's plain-text log. Every entry is one line: a level character, the time of
// day and the message. Each opening of a log starts a section, headed by a line with the date
// and the program's name when its first entry is written, and ended by an empty line when the
// log is closed after entries. Only the entries whose level is among the chosen levels are
// written; they can be copied to standard output as well.
//
// A file line reads
//   ----------  Mon 21 Dec 26, histSweep
//   2 09.05.03  Reading dupes of net.chat.
// in local time. Each entry reaches the file in one append as soon as it is written, so a crash
// loses at most the entry being written. Write errors are not reported.
//
// There is no current log: whoever logs is handed a LogFile*, and null means "do not log".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host.h"
#include "platform/output.h"

namespace histsweep {

// One open log. Made by openLog, ended by closeLog; destroying it without closeLog closes the
// file but does not end the section with its empty line.
struct LogFile {
  LogFile(Host& logHost, Output& logOutput) : host(logHost), output(logOutput) {}
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  std::string levels;              // the level characters whose entries are written
  std::string appName;             // the program name in the section's first line
  std::unique_ptr<File> file;      // opened for appending
  std::uint8_t isOpen = 0;         // 1 while `file` is open, 0 once closeLog closed it
  std::uint8_t headerWritten = 0;  // 1 once the section's first line has been written
  std::int32_t echo = 0;           // nonzero: every written entry also goes to standard output
  Host& host;                      // the clock, and where `file` came from
  Output& output;                  // standard output for the echo
};

// Opens `fileName` for appending, creating it when missing, and starts a new section with no
// header written yet. Writes nothing. Gives null when the file cannot be opened.
std::unique_ptr<LogFile> openLog(Host& host, Output& output, const std::string& fileName,
                                 const std::string& appName, const std::string& levels,
                                 std::int32_t echo);

// Writes one entry of `level` with the printf-formatted message, preceded by the section's
// first line when it is the section's first entry, and echoes the entry line (never the
// section line) when `echo` is set. Does nothing when `log` is null or closed, or when `level`
// is not one of its levels (a level character 0 never is).
void writeLog(LogFile* log, char level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Ends the section with an empty line when it had entries, closes the file and releases the
// log. Does nothing for null.
void closeLog(std::unique_ptr<LogFile> log);

}  // namespace histsweep
