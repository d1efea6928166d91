// A program launcher that starts nothing: it records what it was asked to start or open.
#pragma once

#include <string>
#include <vector>

#include "platform/process/program_launcher.h"

namespace j6 {

// Records what it was asked and answers with result.
class RecordingProgramLauncher final : public IProgramLauncher {
 public:
  struct Started {
    std::string fileName;
    std::vector<std::string> arguments;
  };

  bool StartProgram(const std::string& fileName, const std::vector<std::string>& arguments) override {
    started.push_back({fileName, arguments});
    return result;
  }
  bool OpenDocument(const std::string& target) override {
    opened.push_back(target);
    return result;
  }

  std::vector<Started> started;
  std::vector<std::string> opened;
  bool result = true;
};

}  // namespace j6
