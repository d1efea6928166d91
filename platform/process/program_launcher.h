// Starting other programs: ours from the executable's directory, documents and links with the desktop's
// opener. Always with an argument vector, never through a shell, so no text given here is ever parsed as
// a command.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace j6 {

struct SpawnOptions {
  bool searchPath = false;  // look the program up in PATH
  // A group of its own, so a Ctrl+C meant for the caller's terminal group does not end the child too.
  bool ownProcessGroup = false;
};

// Starts path with arguments (argv[0] is path itself); the child gets the caller's environment, default
// signal handling and no descriptors beyond 0, 1 and 2. Returns its process id, or -1 with errno set.
pid_t SpawnProcess(const std::string& path, const std::vector<std::string>& arguments,
                   SpawnOptions options = {});

// Lets a started child run on its own: it is waited for in the background, so it leaves no zombie.
void ReapWhenDone(pid_t pid);
// The same, and then tells how the child ended: its exit status, or -1 when a signal ended it. Called
// once, on the background thread.
void ReapWhenDone(pid_t pid, std::function<void(int exitStatus)> ended);

// How the desktop's opener ended: its exit status (0 when the document or link was opened), -1 when a
// signal ended it. The opener reports a failure only by its status, long after it started.
using OpenerEnded = std::function<void(int exitStatus)>;

class IProgramLauncher {
 public:
  virtual ~IProgramLauncher() = default;
  // Starts the program of that file name in the executable's directory; false when it could not start.
  [[nodiscard]] virtual bool StartProgram(const std::string& fileName,
                                          const std::vector<std::string>& arguments) = 0;
  // Opens a document (an absolute path) or a link with the desktop's opener without waiting for it; false
  // when the opener could not start (ended is then never called). Otherwise ended, when given, is called
  // once when the opener has ended, on a thread of the launcher, never on the caller's.
  [[nodiscard]] virtual bool OpenDocument(const std::string& target, OpenerEnded ended) = 0;
};

class ProgramLauncher final : public IProgramLauncher {
 public:
  // fileName is one name without '/'.
  bool StartProgram(const std::string& fileName, const std::vector<std::string>& arguments) override;
  // A target beginning with '-' is refused, as the opener would read it as an option.
  bool OpenDocument(const std::string& target, OpenerEnded ended) override;
};

}  // namespace j6
