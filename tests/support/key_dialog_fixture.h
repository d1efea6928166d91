// The key assignment dialog's test fixture: an executable folder of the test's own with test skins and a
// recording stand-in for the key hook library beside the dialog, the key table and settings image the
// dialog works on, and a main window that records what the pages post to it.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/controls/skin_image.h"
#include "config/controls/skin_text.h"
#include "config/keys/fixed_us_keyboard_layout.h"
#include "config/keys/key_names.h"
#include "config/setting/dlg_base.h"
#include "config/setting/dlg_macro.h"
#include "config/setting/dlg_media.h"
#include "config/setting/dlg_mouse.h"
#include "config/setting/dlg_setting.h"
#include "config/setting/dlg_single_comb.h"
#include "platform/message_box.h"
#include "platform/win/message_window.h"
#include "tests/support/doubles/memory_registry.h"
#include "tests/support/doubles/recording_message_box.h"
#include "tests/support/find_child.h"
#include "tests/support/gui_test_support.h"
#include "tests/support/recorded_hook.h"
#include "tests/support/scratch_dir.h"
#include "text/language_strings.h"

namespace j6 {

namespace fs = std::filesystem;
using testing::PumpEvents;
using testing::PumpUntil;

inline constexpr uint8_t kKeyA = 0x41;
inline constexpr uint8_t kOtherKey = 0x42;

using testing::Child;
using testing::Posted;
using testing::RecordedHook;

// The object name of the dialog's tab that shows page n (1..5).
inline std::string TabName(int page) {
  return "pageTab" + std::to_string(page);
}

class KeyDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { Prepare(J6_RECORDING_KEYCATCH_FULL_DIR); }

  void Prepare(const char* hookFolder) {
    exeDir = testing::ScratchExeDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_EQ(LoadLanguageStrings(LanguageApp::kConfig, exeDir).fault, "");
    SetCurrentKeyboardLayout(std::make_unique<FixedUsKeyboardLayout>());
    const QSize page = ToQSize(skin::page::kSize);
    skins = testing::WriteTestSkins(exeDir, "Setting", ToQSize(skin::setting_dialog::kSize));
    for (const char* name : {"Single_Comb", "Macro", "Base", "Media", "Mouse"}) {
      testing::WriteTestSkins(exeDir, name, page);
    }
    hook.reset();
    if (hookFolder != nullptr) {
      fs::copy_file(std::string(hookFolder) + "KeyCatch.so", exeDir + "KeyCatch.so",
                    fs::copy_options::overwrite_existing);
      hook = std::make_unique<RecordedHook>(exeDir + "KeyCatch.so");
      ASSERT_TRUE(hook->Loaded());
    }
    for (uint8_t code : {kKeyA, kOtherKey}) table.Lookup(code) = {code, TypeDefault, 0};
  }

  void SetEntry(uint32_t type, uint32_t value) { table.Lookup(kKeyA) = {kKeyA, type, value}; }
  KeyAssignment EntryOfKey() { return table.Lookup(kKeyA); }

  std::unique_ptr<CDlgSetting> Open(uint8_t key = kKeyA) {
    auto dialog = std::make_unique<CDlgSetting>(services, key, nullptr);
    dialog->show();
    PumpEvents();
    return dialog;
  }

  static void Click(QWidget& button) { QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5)); }
  static void ClickLine(CListBoxEx& list, int line) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(line)).center());
    PumpEvents();  // the list posts its notification
  }
  // Runs the dialog modally with the actions queued before; a safety timer ends a run nothing ends.
  static int RunModal(CDlgSetting& dialog, const std::function<void()>& actions) {
    QTimer::singleShot(0, &dialog, actions);
    QTimer::singleShot(10000, &dialog, [&dialog] { dialog.done(99); });
    return dialog.exec();
  }

  // What the main window received so far, after the queue ran.
  std::vector<Posted> MainMessages() {
    PumpEvents();
    return received;
  }

  std::string exeDir;
  testing::TestSkins skins;
  std::unique_ptr<RecordedHook> hook;
  RecordingMessageBox messageBox;
  CKeyAssignTable table{messageBox};
  SettingsImage settings;
  MemoryRegistry registry;
  std::vector<Posted> received;
  MessageWindow mainWindow{u"KeyDialogTestMain", [this](uint32_t msg, uint64_t w, int64_t l) {
                             received.push_back({msg, w, l});
                             return int64_t{0};
                           }};
  CombinationCaptureState capture;
  KeyDialogServices services{"", table, settings, registry, mainWindow.Handle(), capture};

  void TearDown() override { SetCurrentKeyboardLayout(nullptr); }
};

// Fills services.exeDir once the folder exists.
class KeyDialogPagesTest : public KeyDialogTest {
 protected:
  void SetUp() override {
    KeyDialogTest::SetUp();
    services.exeDir = exeDir;
  }
};

}  // namespace j6
