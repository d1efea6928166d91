// A program launcher that starts nothing: it records what it was asked to start or open.
#pragma once

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process/program_launcher.h"

namespace j6 {

// Records what it was asked and answers with result. A started opener ends with openerStatus, told from
// a thread of its own as the real launcher does; with holdOpeners set, only when EndOpeners is called.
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
  bool OpenDocument(const std::string& target, OpenerEnded ended) override {
    opened.push_back(target);
    if (!result) return false;
    pending.push_back(std::move(ended));
    if (!holdOpeners) EndOpeners();
    return true;
  }
  void EndOpeners() {
    for (OpenerEnded& ended : pending) {
      if (ended) std::thread([&] { ended(openerStatus); }).join();
    }
    pending.clear();
  }

  std::vector<Started> started;
  std::vector<std::string> opened;
  bool result = true;
  int openerStatus = 0;
  bool holdOpeners = false;
  std::vector<OpenerEnded> pending;
};

}  // namespace j6
