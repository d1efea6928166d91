#include "platform/log/log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace j6::log {

namespace {

struct State {
  std::mutex mutex;
  Handler handler;
  Level threshold = Level::kInfo;
  std::string programName = program_invocation_short_name;
};

State& TheState() {
  static State state;
  return state;
}

// systemd names the stream it connected as "<device>:<inode>" in JOURNAL_STREAM; a descriptor the program
// redirected elsewhere since does not match it.
bool StandardErrorIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr) return false;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
  struct stat st {};
  return ::fstat(STDERR_FILENO, &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

// The syslog priorities the journal reads from a "<N>" at the start of a line.
int JournalPriority(Level level) {
  switch (level) {
    case Level::kDebug:
      return 7;
    case Level::kInfo:
      return 6;
    case Level::kWarning:
      return 4;
    case Level::kError:
      return 3;
  }
  return 6;
}

void WriteToStandardError(Level level, std::string_view programName, std::string_view message) {
  const std::string line = FormatLine(level, programName, message, StandardErrorIsJournal());
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string FormatLine(Level level, std::string_view programName, std::string_view message,
                       bool journalStream) {
  std::string line;
  if (journalStream) line = "<" + std::to_string(JournalPriority(level)) + ">";
  line.append(programName).append(": ").append(message);
  // A message of several lines stays one entry's worth of text; the journal splits at newlines anyway.
  while (!line.empty() && line.back() == '\n') line.pop_back();
  line += '\n';
  return line;
}

void SetHandler(Handler handler) {
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  state.handler = std::move(handler);
}

void SetThreshold(Level threshold) {
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  state.threshold = threshold;
}

void SetProgramName(std::string name) {
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  state.programName = std::move(name);
}

void Write(Level level, std::string_view message) {
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  if (level < state.threshold) return;
  if (state.handler) {
    state.handler(level, message);
  } else {
    WriteToStandardError(level, state.programName, message);
  }
}

void WriteV(Level level, const char* format, va_list args) {
  const int saved = errno;  // a caller may log between a failure and its look at errno
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length >= 0) {
    std::string message(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(message.data(), message.size(), format, args);
    message.resize(static_cast<size_t>(length));
    Write(level, message);
  }
  errno = saved;
}

void Debug(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteV(Level::kDebug, format, args);
  va_end(args);
}

void Info(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteV(Level::kInfo, format, args);
  va_end(args);
}

void Warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteV(Level::kWarning, format, args);
  va_end(args);
}

void Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteV(Level::kError, format, args);
  va_end(args);
}

}  // namespace j6::log
