// The main window's surroundings in a test: an executable folder with the data files and test skins, an
// in-memory hive, a bus with the keyboard plugged in, recording message boxes, launcher and file dialogs,
// and a profile folder of the test's own.
#pragma once

#include <QApplication>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/app/config_dlg.h"
#include "config/controls/skin_text.h"
#include "platform/win/message_window.h"
#include "tests/support/doubles/fake_usb_bus.h"
#include "tests/support/doubles/memory_registry.h"
#include "tests/support/doubles/recording_message_box.h"
#include "tests/support/doubles/recording_program_launcher.h"
#include "tests/support/gui_test_support.h"
#include "tests/support/recording_file_dialogs.h"
#include "tests/support/scratch_dir.h"
#include "text/language_strings.h"

namespace j6::testing {

struct PostedMessage {
  uint32_t msg;
  uint64_t wParam;
  int64_t lParam;
};

// A window of the given title that records what it receives.
class RecordingWindow {
 public:
  explicit RecordingWindow(std::u16string title)
      : window(std::move(title), [this](uint32_t msg, uint64_t wParam, int64_t lParam) {
          received.push_back({msg, wParam, lParam});
          return int64_t{0};
        }) {}
  std::vector<PostedMessage> received;
  MessageWindow window;
};

class ConfigFixture {
 public:
  explicit ConfigFixture(const std::string& name)
      : exeDir(testing::ScratchExeDir(name)), profileFolder((testing::ScratchDir(name + "_profiles") + "/")) {
    skins = WriteTestSkins(exeDir, "5570K", QSize(750, 545), /*withAlternates=*/true);
    EXPECT_EQ(LoadLanguageStrings(LanguageApp::kConfig, exeDir).fault, "");
    bus.Plug(usb::MakeDeviceInfo("TEST1", true));
  }

  ConfigServices Services() {
    ConfigServices services{exeDir, profileFolder, registry, bus, messageBox, launcher, fileDialogs};
    services.runKeyDialog = [this](const KeyDialogServices&, uint8_t code, QWidget*) {
      keyDialogCodes.push_back(code);
      if (duringKeyDialog) duringKeyDialog();
      return keyDialogAnswer;
    };
    return services;
  }

  std::unique_ptr<C5570K_ConfigDlg> MakeWindow() { return std::make_unique<C5570K_ConfigDlg>(Services()); }

  std::string exeDir;
  std::string profileFolder;
  TestSkins skins;
  MemoryRegistry registry;
  usb::FakeUsbBus bus;
  RecordingMessageBox messageBox;
  RecordingProgramLauncher launcher;
  RecordingFileDialogs fileDialogs;
  std::vector<uint8_t> keyDialogCodes;
  int keyDialogAnswer = 0;
  std::function<void()> duringKeyDialog;
};

// Runs action on the next modal dialog once it is open (polling the event loop, never sleeping).
inline void WhenModalOpens(std::function<void(QWidget&)> action) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    action(*modal);
  });
  timer->start();
}

}  // namespace j6::testing
