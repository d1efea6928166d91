// C5570K_ConfigDlg: the configuration application's main window. It shows the keyboard with its 92 key
// buttons, the current profile's row and the command buttons; it keeps the settings in memory, writes them
// to the hive on OK and Apply, keeps the current profile's file up to date and tells the service.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "config/app/keyboard_view.h"
#include "config/app/profile_page_result.h"
#include "config/controls/bitmap_btn_ex_ex.h"
#include "config/controls/file_dialogs.h"
#include "config/controls/gdi_bitmap_btn.h"
#include "config/controls/hyper_link.h"
#include "config/controls/skinned_window.h"
#include "config/setting/key_dialog_services.h"
#include "core/key_assign_table.h"
#include "core/key_layout.h"
#include "core/profile_store.h"
#include "core/settings_record.h"
#include "platform/message_box.h"
#include "platform/process/program_launcher.h"
#include "platform/registry/registry.h"
#include "platform/usb/usb_bus.h"
#include "text/language_strings.h"

namespace j6 {

// Where the forum link leads: a value of ours in the settings key, with this address when it is not set.
inline constexpr std::string_view kForumAddressName = "ForumAddress";
inline constexpr std::string_view kDefaultForumAddress = "https://forum.j6-keyboard.example.org/";

// The key dialog and the profile page, replaceable so tests can answer them. The key dialog returns the
// dialog code (QDialog::Accepted on OK); the profile page its result on OK, nothing otherwise.
using KeyDialogRunner = std::function<int(const KeyDialogServices& services, uint8_t code, QWidget* owner)>;
using ProfilePageRunner = std::function<std::optional<ProfilePageResult>(int slot, QWidget* owner)>;

struct ConfigServices {
  std::string exeDir;         // with its trailing '/'
  std::string profileFolder;  // the user's profile folder, empty when there is none
  IRegistry& registry;
  usb::IUsbBus& usbBus;
  IMessageBox& messageBox;
  IProgramLauncher& launcher;
  IFileDialogs& fileDialogs;
  KeyDialogRunner runKeyDialog = {};      // the real key dialog when empty
  ProfilePageRunner runProfilePage = {};  // the real profile page when empty
};

// The major and minor part of the program's version, as the window shows them: "<str_version>:V1.0".
QString VersionText(int major, int minor);

class C5570K_ConfigDlg : public CSkinnedDialog {
  Q_OBJECT

 public:
  enum class SaveVariant { kOk, kApply, kKey };

  explicit C5570K_ConfigDlg(ConfigServices services, QWidget* parent = nullptr);
  ~C5570K_ConfigDlg() override;

  // Everything before the window is shown, in order. False when the keyboard is not plugged in: the user
  // has been told and the program ends (with 0) without showing the window.
  bool Initialise();

  // The three saves: the key table into the settings, the five values into the hive, the service told
  // (OK waits for it), the profile's file written and the keys refreshed. False when the profile's file
  // could not be written (the user has been told).
  bool Save(SaveVariant variant);
  void RefreshKey(uint8_t code) { m_keyboard.RefreshKey(code, m_keyTable); }
  void RefreshAllKeys() { m_keyboard.RefreshAll(m_keyTable); }

  // For tests and the screenshots.
  CKeyboardView& Keyboard() { return m_keyboard; }
  CKeyAssignTable& KeyTable() { return m_keyTable; }
  SettingsImage& Settings() { return m_settings; }
  const CurrentProfile& Profile() const { return m_current; }
  const KeyLayout& Layout() const { return m_layout; }
  int CurrentSlot() const { return static_cast<int>(m_settings.proSettingSel); }
  uint32_t Rate() const { return m_settings.rateSetting; }
  WindowHandle ServiceWindow() const { return m_serviceWindow; }
  const QString& Version() const { return m_versionText; }

 protected:
  int64_t OnBusMessage(uint32_t msg, uint64_t wParam, int64_t lParam) override;
  void PaintTexts(QPainter& painter) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateCommandButtons();
  void CreateProfileRow();
  void SetUpButton(CGDIBitmapBtn& button, const skin::Rect& rect, std::optional<LangKey> caption);
  void ShowProfileRow();
  QString ForumAddress() const;

  void OnCommand(QWidget* sender);
  void OnCellNotify(QWidget* sender, uint32_t msg, uint64_t wParam);
  void OnKeyClicked(int index);
  void OnRate();
  void OnRestore();
  void OnHelp();
  void OnProfilePage();
  void OnAssignmentReset(int64_t lParam);
  void OnProfileSwitched(int64_t lParam);
  void SwitchToSlot(int slot);
  void CloseRequest();

  // Runs a dialog of this window modally; a profile switch that arrives meanwhile is taken after it.
  template <typename Run>
  auto RunModal(Run run);
  // The service's window, looked up again when unknown; a newly found one learns this window first.
  WindowHandle FindServiceWindow();
  // Posts to the service, looking its window up again when the post fails.
  bool PostToService(uint32_t msg, uint64_t wParam, int64_t lParam);
  bool IsLayoutKey(int64_t lParam, uint8_t& code) const;

  ConfigServices m_services;
  KeyLayout m_layout{};
  SettingsImage m_settings{};
  CKeyAssignTable m_keyTable;
  CombinationCaptureState m_combinationCapture;  // outlives every key dialog
  CurrentProfile m_current;
  ProfileStore m_profiles;
  WindowHandle m_serviceWindow = 0;
  QString m_versionText;
  CKeyboardView m_keyboard;
  CGDIBitmapBtn m_help{this};
  CGDIBitmapBtn m_minimise{this};
  CGDIBitmapBtn m_close{this};
  CGDIBitmapBtn m_ok{this};
  CGDIBitmapBtn m_cancel{this};
  CGDIBitmapBtn m_apply{this};
  CGDIBitmapBtn m_rate{this};
  CGDIBitmapBtn m_restore{this};
  std::array<CBitmapBtnExEx*, 4> m_cells{};
  CHyperLink* m_forumLink = nullptr;
  int m_modalDepth = 0;
  std::optional<int> m_pendingSlot;  // a profile switch that came while a dialog was open
  bool m_closing = false;
};

}  // namespace j6
