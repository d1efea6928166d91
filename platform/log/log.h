// The programs' diagnostic log: what went wrong where a caller goes on without telling the user. Lines go
// to a handler the program may set; by default to standard error, prefixed with the program's name, and
// marked with their priority when standard error is the journal's stream (as under a systemd unit).
#pragma once

#include <cstdarg>
#include <functional>
#include <string>
#include <string_view>

namespace j6::log {

enum class Level { kDebug, kInfo, kWarning, kError };

// Takes one message (no trailing newline), on the thread that logs and under the log's lock: calls are
// never concurrent, and a handler must not log itself.
using Handler = std::function<void(Level level, std::string_view message)>;

// An empty handler puts the default back.
void SetHandler(Handler handler);
// Messages below the threshold are dropped; kInfo unless set.
void SetThreshold(Level threshold);
// The prefix of the default lines; the executable's file name unless set.
void SetProgramName(std::string name);

void Write(Level level, std::string_view message);
// For printf-like functions of other facilities that end in the log.
void WriteV(Level level, const char* format, va_list args) __attribute__((format(printf, 2, 0)));

void Debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Info(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The default handler's line for a message: "<name>: <message>\n", with the journal's "<N>" priority in
// front when journalStream is set.
std::string FormatLine(Level level, std::string_view programName, std::string_view message,
                       bool journalStream);

}  // namespace j6::log
