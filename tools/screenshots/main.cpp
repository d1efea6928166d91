// j6-screenshots <output folder> [<executable folder>]: renders every window of both programs, offscreen,
// to one PNG file each, for review. The windows read their texts and skins from the executable folder
// (by default the folder of this program, beside the others). To add a window, add one line to Shots().
#include <QApplication>
#include <QDir>
#include <QMouseEvent>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/app/config_dlg.h"
#include "config/app/dlg_profile.h"
#include "config/controls/dlg_rate.h"
#include "config/controls/dlg_restore.h"
#include "config/controls/skin_image.h"
#include "config/setting/dlg_macro.h"
#include "config/setting/dlg_setting.h"
#include "core/key_assign_table.h"
#include "platform/message_box.h"
#include "platform/process/executable_dir.h"
#include "service/face/progress_dlg.h"
#include "service/face/zomak_menu.h"
#include "tests/support/doubles/fake_usb_bus.h"
#include "tests/support/doubles/manual_clock.h"
#include "tests/support/doubles/memory_registry.h"
#include "tests/support/doubles/recording_message_box.h"
#include "tests/support/doubles/recording_program_launcher.h"
#include "tests/support/find_child.h"
#include "tests/support/recording_file_dialogs.h"
#include "text/language_strings.h"

namespace {

using namespace j6;
using j6::testing::Child;

struct Shot {
  const char* file;
  LanguageApp texts;
  std::function<std::unique_ptr<QWidget>(const std::string& exeDir)> make;
  // Optional: puts the shown window into a state worth seeing (pointer over a button, a button held).
  std::function<void(QWidget&)> prepare = {};
};

// Sends the pointer to the middle of a child widget, optionally pressing there.
void PointAt(QWidget& target, bool press) {
  const QPointF local(target.width() / 2.0, target.height() / 2.0);
  const QPointF global = target.mapToGlobal(local);
  QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &move);
  if (!press) return;
  QMouseEvent down(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &down);
}

// The tray menu as the service builds it; its commands go nowhere here.
std::unique_ptr<QWidget> MakeTrayMenu(const std::string& exeDir) {
  return BuildTrayMenu(exeDir, 0);
}

template <typename T>
std::function<std::unique_ptr<QWidget>(const std::string&)> Make(auto... arguments) {
  return [=](const std::string& exeDir) { return std::make_unique<T>(exeDir, arguments...); };
}

// What the main window and the profile page work on in a shot: an in-memory hive, a bus with the
// keyboard, answering dialogs and a profile folder of their own, so no shot touches the user's settings.
struct ShotWorld {
  MemoryRegistry registry;
  usb::FakeUsbBus bus;
  RecordingMessageBox messageBox;
  RecordingProgramLauncher launcher;
  testing::RecordingFileDialogs fileDialogs;
  std::string profileFolder =
      QDir::temp().filePath(QStringLiteral("j6-screenshot-profiles-%1").arg(getpid())).toStdString();
  ShotWorld() {
    bus.Plug(usb::MakeDeviceInfo("SHOT", true));
    QDir().mkpath(QString::fromStdString(profileFolder));
  }
  ~ShotWorld() { QDir(QString::fromStdString(profileFolder)).removeRecursively(); }
};

ShotWorld& World() {
  static ShotWorld world;
  return world;
}

// The main window with a few keys assigned, as after some work.
std::unique_ptr<QWidget> MakeMainWindow(const std::string& exeDir) {
  ShotWorld& world = World();
  auto window = std::make_unique<C5570K_ConfigDlg>(ConfigServices{exeDir, world.profileFolder, world.registry,
                                                                  world.bus, world.messageBox, world.launcher,
                                                                  world.fileDialogs});
  if (!window->Initialise()) return window;
  for (int index : {0, 14, 30, 45, 60}) {
    if (index < window->Keyboard().Count())
      window->KeyTable().Lookup(window->Keyboard().Code(index)).type = 2;
  }
  window->RefreshAllKeys();
  return window;
}

// The profile page with a named row, a note, a program and automatic switching on.
std::unique_ptr<QWidget> MakeProfilePage(const std::string& exeDir) {
  ShotWorld& world = World();
  static KeyLayout layout{};
  if (const DataFileLoad load = LoadKeyLayout(layout, exeDir); !load.fault.empty())
    std::fprintf(stderr, "%s\n", load.fault.c_str());
  static CKeyAssignTable keyTable(world.messageBox);
  KeySettingBytes scratch{};
  keyTable.BuildDefaults(layout, scratch);
  static ProfileStore store(ProfilePaths(world.profileFolder, LangText(LangKey::str_profile_title)), layout,
                            &world.messageBox);
  for (int slot = 0; slot < kProfileSlotCount; ++slot) store.ResolveSlot(slot);
  auto page = std::make_unique<CDlgProfile>(
      ProfilePageServices{exeDir, store, keyTable, world.messageBox, world.fileDialogs}, 1);
  CProfileList& row = page->List(1);
  row.Row().SetNote(u"Games");
  row.Row().SetProgram(u"/usr/games/supertux2");
  row.Row().SetAutoSwitch(true);
  row.ShowRow();
  return page;
}

// What a key dialog works on; it must outlive the dialog, which the renderer keeps until the shot is taken.
struct KeyDialogWorld {
  RecordingMessageBox messageBox;
  CKeyAssignTable table{messageBox};
  SettingsImage settings;
  MemoryRegistry registry;
  CombinationCaptureState capture;
  KeyDialogServices services{"", table, settings, registry, 0, capture};

  std::unique_ptr<QWidget> OpenFor(const std::string& exeDir, KeyAssignment entry) {
    services.exeDir = exeDir;
    table.Lookup(entry.keyCode) = entry;
    return std::make_unique<CDlgSetting>(services, static_cast<uint8_t>(entry.keyCode), nullptr);
  }
};

// The key assignment dialog for the key A, its entry set so the dialog opens on the page wanted.
std::function<std::unique_ptr<QWidget>(const std::string&)> KeyDialog(uint32_t type, uint32_t value) {
  return [=](const std::string& exeDir) {
    static KeyDialogWorld world;
    return world.OpenFor(exeDir, {0x41, type, value});
  };
}

// A click as the user makes it: press and release in the middle of the widget, then the pointer leaves.
void ClickOn(QWidget& target) {
  PointAt(target, true);
  const QPointF local(target.width() / 2.0, target.height() / 2.0);
  QMouseEvent up(QEvent::MouseButtonRelease, local, target.mapToGlobal(local), Qt::LeftButton, Qt::NoButton,
                 Qt::NoModifier);
  QApplication::sendEvent(&target, &up);
  QEvent leave(QEvent::Leave);  // the pointer moves on
  QApplication::sendEvent(&target, &leave);
  QApplication::processEvents();
}

// Two new macros on the macro page, the second recorded as Ctrl+A with its delays, then repeated three times.
void RecordMacro(QWidget& window) {
  CDlgMacro& page = static_cast<CDlgSetting&>(window).MacroPage();
  ManualClock clock;
  const ScopedClock clockInPlace(clock);
  ClickOn(Child<CGDIBitmapBtn>(page, "newMacroButton"));
  ClickOn(Child<CGDIBitmapBtn>(page, "newMacroButton"));
  ClickOn(Child<CGDIBitmapBtn>(page, "recordButton"));
  ClickOn(Child<CGDIBitmapBtn>(page, "recordDelaysToggle"));
  const struct {
    uint8_t key;
    int64_t flags;
    int after;
  } events[] = {{0xA2, 0, 120}, {0x41, 0, 60}, {0x41, 0x80, 35}, {0xA2, 0x80, 0}};
  for (const auto& event : events) {
    PostMessage(page.Handle(), 0x40A, event.key, event.flags);
    QApplication::processEvents();
    clock.Advance(std::chrono::milliseconds(event.after));
  }
  ClickOn(Child<CGDIBitmapBtn>(page, "recordButton"));
  ClickOn(Child<CGDIBitmapBtn>(page, "loopToggle"));
  Child<QLineEdit>(page, "loopCountField").setText(QStringLiteral("3"));
}

// The key dialog for a key on a recorded combination, beside two others of the list.
std::unique_ptr<QWidget> MakeKeyDialogWithCombination(const std::string& exeDir) {
  static KeyDialogWorld world;
  SettingsImage& settings = world.settings;
  const std::vector<std::pair<std::u16string, std::array<uint8_t, kCombKeysPerRecord>>> stored = {
      {u"Task manager", {0xA2, 0xA0, 0x1B, 0}}, {u"Log off", {0xA2, 0xA4, 0x2E, 0}}, {u"Combination 3", {}}};
  for (size_t i = 0; i < stored.size(); ++i) {
    tagCombKey record;
    record.keys = stored[i].second;
    SetNameText(record.name, stored[i].first);
    WriteCombKey(settings.combSetting, static_cast<int>(i), record);
  }
  WriteCombCount(settings.combSetting, static_cast<uint32_t>(stored.size()));
  return world.OpenFor(exeDir, {0x41, TypeCombination, 1});
}

std::vector<Shot> Shots() {
  return {
      {"rate_125hz.png", LanguageApp::kConfig, Make<CDlgRate>(8u)},
      {"rate_500hz.png", LanguageApp::kConfig, Make<CDlgRate>(2u)},
      {"rate_1000hz.png", LanguageApp::kConfig, Make<CDlgRate>(1u)},
      {"rate_pointer_on_ok.png", LanguageApp::kConfig, Make<CDlgRate>(8u),
       [](QWidget& w) { PointAt(static_cast<CDlgRate&>(w).OkButton(), false); }},
      {"rate_choice_held.png", LanguageApp::kConfig, Make<CDlgRate>(8u),
       [](QWidget& w) { PointAt(static_cast<CDlgRate&>(w).Choice(2), true); }},
      {"restore.png", LanguageApp::kConfig, Make<CDlgRestore>()},
      {"restore_cancel_held.png", LanguageApp::kConfig, Make<CDlgRestore>(),
       [](QWidget& w) { PointAt(static_cast<CDlgRestore&>(w).CancelButton(), true); }},
      {"service_combination_warning.png", LanguageApp::kService, Make<CCombWarnDlg>()},
      {"service_progress_40.png", LanguageApp::kService, Make<CProgressDlg>(),
       [](QWidget& w) { static_cast<CProgressDlg&>(w).SetPos(40); }},
      {"service_tray_menu.png", LanguageApp::kService, MakeTrayMenu},
      {"service_tray_menu_exit_highlighted.png", LanguageApp::kService, MakeTrayMenu,
       [](QWidget& w) {
         auto& menu = static_cast<QMenu&>(w);
         menu.setActiveAction(menu.actions().back());
       }},
      {"main_window.png", LanguageApp::kConfig, MakeMainWindow},
      {"main_window_pointer_on_key.png", LanguageApp::kConfig, MakeMainWindow,
       [](QWidget& w) { PointAt(static_cast<C5570K_ConfigDlg&>(w).Keyboard().Button(20), false); }},
      {"profile_page.png", LanguageApp::kConfig, MakeProfilePage},
      {"key_dialog_single_comb.png", LanguageApp::kConfig, KeyDialog(9, 0x42)},
      {"key_dialog_combination.png", LanguageApp::kConfig, MakeKeyDialogWithCombination},
      {"key_dialog_macro.png", LanguageApp::kConfig, KeyDialog(4, 0)},
      {"key_dialog_macro_recorded.png", LanguageApp::kConfig, KeyDialog(4, 0), RecordMacro},
      {"key_dialog_base.png", LanguageApp::kConfig, KeyDialog(2, 9)},
      {"key_dialog_media.png", LanguageApp::kConfig, KeyDialog(5, 1)},
      {"key_dialog_mouse.png", LanguageApp::kConfig, KeyDialog(3, 16)},
      {"key_dialog_no_page.png", LanguageApp::kConfig, KeyDialog(12, 0)},
  };
}

// The window as the screen shows it, with its alpha: a window with an outline draws what lies outside it
// transparent itself, so the picture shows what a compositor that ignores the window's shape shows.
QImage Render(QWidget& window) {
  return window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: j6-screenshots <output folder> [<executable folder>]\n", stderr);
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
  QApplication app(argc, argv);
  j6::EndPoolThreadsWhenIdle();

  const QString output = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  std::string exeDir =
      argc == 3 ? QDir(QString::fromLocal8Bit(argv[2])).absolutePath().toStdString() + "/" : ExecutableDir();
  if (!QDir().mkpath(output)) {
    std::fprintf(stderr, "j6-screenshots: cannot create %s\n", output.toLocal8Bit().constData());
    return 1;
  }

  int failed = 0;
  for (const Shot& shot : Shots()) {
    if (const DataFileLoad texts = LoadLanguageStrings(shot.texts, exeDir); !texts.fault.empty()) {
      std::fprintf(stderr, "%s\n", texts.fault.c_str());
      return 1;
    }
    const std::unique_ptr<QWidget> window = shot.make(exeDir);
    window->show();
    window->activateWindow();
    QApplication::processEvents();
    if (shot.prepare) shot.prepare(*window);
    QApplication::processEvents();
    const QString path = output + QLatin1Char('/') + QLatin1String(shot.file);
    if (!Render(*window).save(path, "PNG")) {
      std::fprintf(stderr, "j6-screenshots: cannot write %s\n", path.toLocal8Bit().constData());
      ++failed;
    }
    window->hide();
  }
  std::printf("%s\n", output.toLocal8Bit().constData());
  return failed == 0 ? 0 : 1;
}
