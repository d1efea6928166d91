// What the tests of the service's face share: an executable folder of the test's own, a task window
// around a fake keyboard with the desktop's faces where a test wants them, and reading a widget's pixels.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "platform/foreground/foreground_program.h"
#include "platform/message_box.h"
#include "platform/process/program_launcher.h"
#include "service/zomak_task.h"
#include "tests/support/doubles/fake_usb_bus.h"
#include "tests/support/doubles/memory_registry.h"
#include "tests/support/doubles/recording_combination_warning.h"
#include "tests/support/doubles/recording_message_box.h"
#include "tests/support/doubles/recording_program_launcher.h"
#include "tests/support/doubles/recording_progress_display.h"
#include "tests/support/doubles/scripted_foreground_program.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/service_test_support.h"
#include "text/language_strings.h"

namespace j6::testing {

// A pause that runs a step of the test instead of waiting.
class CallbackPause final : public IPause {
 public:
  void Pause(std::chrono::milliseconds length) override {
    if (onPause) onPause(length);
  }
  std::function<void(std::chrono::milliseconds)> onPause;
};

inline QImage GrabImage(QWidget& widget) {
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The top-level widget of this class, or none.
template <typename Widget>
Widget* TopLevelOf() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* found = dynamic_cast<Widget*>(widget)) return found;
  }
  return nullptr;
}

class FaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    exeDir = testing::ScratchExeDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    EXPECT_EQ(LoadLanguageStrings(LanguageApp::kService, exeDir).fault, "");
  }

  void TearDown() override {
    task.reset();
    PumpFor(std::chrono::milliseconds(20));
  }

  // The task window with the given progress display and warning (the recording ones by default).
  CZomakTask& CreateTask(IProgressDisplay* progressDisplay = nullptr, ICombinationWarning* warning = nullptr,
                         ITaskTray* taskTray = nullptr) {
    services = std::make_unique<TaskServices>(TaskServices{
        registry, opener, bus, foreground, messageBox, progressDisplay ? *progressDisplay : progress,
        warning ? *warning : recordedWarning, taskTray ? *taskTray : tray, launcher, pause});
    task = std::make_unique<CZomakTask>(*services, exeDir, exeDir, layout, *settings);
    EXPECT_TRUE(task->CreateEx());
    return *task;
  }

  std::string exeDir;
  FakeKeyboard keyboard;
  devio::FakeDeviceOpener opener{keyboard.Handler()};
  MemoryRegistry registry;
  usb::FakeUsbBus bus;
  ScriptedForegroundProgram foreground;
  RecordingMessageBox messageBox;
  RecordingProgressDisplay progress;
  RecordingCombinationWarning recordedWarning;
  NoTaskTray tray;
  RecordingProgramLauncher launcher;
  CallbackPause pause;
  std::unique_ptr<TaskServices> services;
  KeyLayout layout{};
  std::unique_ptr<SettingsImage> settings = std::make_unique<SettingsImage>();
  std::unique_ptr<CZomakTask> task;
};

}  // namespace j6::testing
