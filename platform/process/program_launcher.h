// Starting other programs: ours from the executable's directory, documents and links with the desktop's
// opener. Always with an argument vector, never through a shell, so no text given here is ever parsed as
// a command.
#pragma once

#include <sys/types.h>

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

class IProgramLauncher {
 public:
  virtual ~IProgramLauncher() = default;
  // Starts the program of that file name in the executable's directory; false when it could not start.
  [[nodiscard]] virtual bool StartProgram(const std::string& fileName,
                                          const std::vector<std::string>& arguments) = 0;
  // Opens a document (an absolute path) or a link with the desktop's opener; false when that could not
  // start.
  [[nodiscard]] virtual bool OpenDocument(const std::string& target) = 0;
};

class ProgramLauncher final : public IProgramLauncher {
 public:
  // fileName is one name without '/'.
  bool StartProgram(const std::string& fileName, const std::vector<std::string>& arguments) override;
  // A target beginning with '-' is refused, as the opener would read it as an option.
  bool OpenDocument(const std::string& target) override;
};

}  // namespace j6
