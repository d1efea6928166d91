#include "cli/ctl.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/actions.h"
#include "cli/commands.h"
#include "cli/key_entry_words.h"
#include "cli/key_names.h"
#include "cli/settings_json.h"
#include "core/device_tables.h"
#include "core/key_assign_table.h"
#include "core/key_layout.h"
#include "core/key_table_description.h"
#include "core/profile_rules.h"
#include "core/profile_store.h"
#include "core/settings_record.h"
#include "core/settings_store.h"
#include "core/write_check.h"
#include "platform/foreground/foreground_status.h"
#include "platform/ini/whole_file.h"
#include "platform/log/log.h"
#include "platform/win/window_messages.h"
#include "service/task_messages.h"
#include "service/usb_driver.h"
#include "text/language_strings.h"
#include "text/utf16.h"

namespace j6::cli {

namespace {

using Json = nlohmann::ordered_json;

constexpr char kServiceMissing[] =
    "J6_Setting is not running (it starts with J6_Config, with its autostart entry or its user unit)";
// A settings file with every macro full is well under a megabyte; anything far larger is not one.
constexpr size_t kSettingsFileLimit = size_t{64} << 20;
constexpr char kDriverHostMissing[] = "zokeyd is not running (systemctl --user start zokeyd)";
constexpr char kSettingsBusy[] = "the settings are busy (another program is writing them)";

// A command line split into the command's own words and its options.
struct Arguments {
  std::vector<std::string> words;
  std::vector<std::string> options;
  bool Has(std::string_view option) const {
    return std::find(options.begin(), options.end(), option) != options.end();
  }
};

// File errors of the store and the count messages of the key table, written where the user sees them.
class StreamMessageBox final : public IMessageBox {
 public:
  explicit StreamMessageBox(std::ostream& err) : m_err(err) {}
  int Show(std::u16string_view text, std::u16string_view, unsigned) override {
    m_err << "j6ctl: " << Utf16ToUtf8(text) << '\n';
    return kIdOk;
  }

 private:
  std::ostream& m_err;
};

std::optional<int> SmallNumber(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::string Quoted(std::u16string_view text) {
  return "\"" + Utf16ToUtf8(text) + "\"";
}

// A rate as the user gives it, in Hz or as its stored code.
std::optional<uint32_t> RateCode(std::string_view text) {
  const auto number = SmallNumber(text);
  if (!number || *number <= 0) return std::nullopt;
  const auto value = static_cast<uint32_t>(*number);
  if (IsReportRateCode(value)) return value;
  for (const uint32_t code : {8u, 2u, 1u}) {
    if (ReportRateHz(code) == value) return code;
  }
  return std::nullopt;
}

// JSON for scripts. A file name that is not UTF-8 (the profile folder keeps such bytes) cannot be told in
// JSON; its bytes are replaced rather than the whole answer lost.
std::string Dumped(const Json& json) {
  return json.dump(2, ' ', false, Json::error_handler_t::replace);
}

// A rate in JSON: Hz, and the code beside it for a code that is none of the three.
Json RateJson(uint32_t code) {
  if (IsReportRateCode(code)) return {{"hz", ReportRateHz(code)}, {"code", code}};
  return {{"hz", nullptr}, {"code", code}};
}

std::string RateText(uint32_t code) {
  return IsReportRateCode(code) ? std::to_string(ReportRateHz(code)) + " Hz" : "code " + std::to_string(code);
}

class Ctl {
 public:
  explicit Ctl(const CtlSystem& system)
      : m_system(system),
        m_out(system.out),
        m_err(system.err),
        m_messageBox(system.err),
        m_keyTable(m_messageBox) {}

  int Run(const std::vector<std::string>& arguments);

  int Status(const Arguments&);
  int Apply(const Arguments&);
  int Rate(const Arguments&);
  int Restore(const Arguments&);
  int ProfileList(const Arguments&);
  int ProfileShow(const Arguments&);
  int ProfileSwitch(const Arguments&);
  int ProfileRename(const Arguments&);
  int ProfileNote(const Arguments&);
  int ProfileBind(const Arguments&);
  int ProfileUnbind(const Arguments&);
  int ProfileAuto(const Arguments&);
  int ProfileExport(const Arguments&);
  int ProfileImport(const Arguments&);
  int Keys(const Arguments&);
  int Set(const Arguments&);
  int Dump(const Arguments&);
  int Load(const Arguments&);
  int VerifyWrites(const Arguments&);
  int Help(const Arguments&);

 private:
  int Fail(int code, const std::string& message) {
    m_err << "j6ctl: " << message << '\n';
    return code;
  }

  // The layout, the names and the stored settings; false (reported) when the layout cannot be read.
  bool Prepare();
  std::optional<int> ProfileNumber(const std::string& text);
  ProfileStore& Store();
  // The slot's file and its image, read whole; nothing (reported) when it cannot be.
  std::optional<std::u16string> ReadSlot(int slot, tagProfileFile& image);
  WindowHandle Service() const { return FindWindow(kTaskWindowTitle); }
  bool OpenDriver(CUSBDriver& driver, int& code);
  // Takes the update lock and reads the stored settings again under it, so the change a command makes
  // starts from what the last writer stored and nobody writes between its read and its write. The exit
  // code: kExitOk with the lock held, or the failure (reported).
  int LockSettings();
  void UnlockSettings() { m_lock.reset(); }
  // kExitUnavailable, with the cause and the fix, when the keyboard is attached but this user may not
  // open it (the driver host cannot reach it either, and anything sent would go nowhere); else kExitOk.
  int RefuseDeniedKeyboard();
  // Writes the settings' three tables into the current profile's file, keeping its name, note and
  // program, and all five values into the registry: both or neither. The exit code (failures reported).
  int StoreSettings(SettingsImage& settings);
  // The registry's values and a profile file's new content together: the file is staged first (the write
  // that needs room), the registry takes the values, and only then is the file renamed into place; a
  // rename that fails puts the registry's values back.
  int StoreBoth(const SettingsImage& settings, const std::string& file, const tagProfileFile& image);
  // Takes the update lock and the seven rows as the profile page loads them, after making sure slot's own
  // file is there and whole. The exit code (failures reported).
  int LoadRows(int slot, ProfileRows& rows);
  // Writes a changed row as OK on the profile page writes it, and the index when the row's file is
  // another one now; the exit code, with `done` said when all was written.
  // With `binding`, the service is asked to read the bindings again.
  int WriteChangedRow(const ProfileRows& rows, int slot, bool newFile, bool binding, std::string done);
  // The service rebuilds its list of bound programs at every apply; asks for one when it runs.
  void RefreshProfileWatch(std::string& done);
  // Asks the service to load the selected profile and apply it (which also tells J6_Config); the exit
  // code of the command that stored it.
  int ApplyStored(const Arguments& arguments, const std::string& stored);
  // The exit code for the service's answer to a switch, reported with what comes before it.
  int SwitchOutcome(std::optional<int64_t> answer, const std::string& before, int slot);

  const CtlSystem& m_system;
  std::ostream& m_out;
  std::ostream& m_err;
  StreamMessageBox m_messageBox;
  CKeyAssignTable m_keyTable;
  KeyLayout m_layout;
  std::unique_ptr<KeyNames> m_names;
  std::unique_ptr<SettingsImage> m_settings = std::make_unique<SettingsImage>();
  std::unique_ptr<ProfileStore> m_store;
  std::unique_ptr<IRegistryUpdateLock> m_lock;
  std::unique_ptr<SettingsImage> m_locked;  // what the registry held when the lock was taken
};

using Handler = int (Ctl::*)(const Arguments&);

// The command table's commands and what runs each; a command of the table without one is refused as an
// unknown command, which the tests of every command's help would show.
Handler HandlerOf(std::string_view name) {
  static const std::pair<std::string_view, Handler> handlers[] = {
      {"status", &Ctl::Status},
      {"apply", &Ctl::Apply},
      {"rate", &Ctl::Rate},
      {"restore", &Ctl::Restore},
      {"profile list", &Ctl::ProfileList},
      {"profile show", &Ctl::ProfileShow},
      {"profile switch", &Ctl::ProfileSwitch},
      {"profile rename", &Ctl::ProfileRename},
      {"profile note", &Ctl::ProfileNote},
      {"profile bind", &Ctl::ProfileBind},
      {"profile unbind", &Ctl::ProfileUnbind},
      {"profile auto", &Ctl::ProfileAuto},
      {"profile export", &Ctl::ProfileExport},
      {"profile import", &Ctl::ProfileImport},
      {"keys", &Ctl::Keys},
      {"set", &Ctl::Set},
      {"dump", &Ctl::Dump},
      {"load", &Ctl::Load},
      {"verify-writes", &Ctl::VerifyWrites},
      {"help", &Ctl::Help},
  };
  for (const auto& [command, handler] : handlers) {
    if (command == name) return handler;
  }
  return nullptr;
}

std::string ProfileCommandNames() {
  std::string names;
  for (const CommandSpec& command : CommandTable()) {
    if (!command.name.starts_with(std::string(kProfileGroup) + " ")) continue;
    if (!names.empty()) names += ", ";
    names += command.name.substr(kProfileGroup.size() + 1);
  }
  return names;
}

int Ctl::Run(const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    PrintUsage(m_err);
    return kExitUsage;
  }
  if (arguments[0] == kHelpOption || arguments[0] == "-h") {
    PrintUsage(m_out);
    return kExitOk;
  }
  if (arguments[0] == kVersionOption) {
    m_out << "j6ctl " << Version() << '\n';
    return kExitOk;
  }
  size_t used = 1;
  std::string name = arguments[0];
  if (name == kProfileGroup) {
    if (arguments.size() < 2 || arguments[1].starts_with('-')) {
      if (arguments.size() >= 2 && (arguments[1] == kHelpOption || arguments[1] == "-h")) {
        for (const CommandSpec& command : CommandTable()) {
          if (command.name.starts_with("profile ")) PrintCommandHelp(command, m_out), m_out << '\n';
        }
        return kExitOk;
      }
      return Fail(kExitUsage, "profile needs a command: " + ProfileCommandNames());
    }
    name += " " + arguments[1];
    used = 2;
  }
  const CommandSpec* command = FindCommandSpec(name);
  const Handler run = command ? HandlerOf(command->name) : nullptr;
  if (run == nullptr) {
    m_err << "j6ctl: unknown command '" << name << "'\n";
    PrintUsage(m_err);
    return kExitUsage;
  }
  Arguments split;
  bool optionsEnded = false;  // after "--" every word is a word, "--text" too
  for (size_t i = used; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (word == kHelpOption || word == "-h")) {
      PrintCommandHelp(*command, m_out);
      return kExitOk;
    } else if (!optionsEnded && word.starts_with("--")) {
      if (std::find(command->options.begin(), command->options.end(), word) == command->options.end()) {
        return Fail(kExitUsage,
                    "unknown option '" + word + "' for " + name + " (see j6ctl " + name + " --help)");
      }
      split.options.push_back(word);
    } else {
      split.words.push_back(word);
    }
  }
  if (split.words.size() < command->minWords || split.words.size() > command->words.size()) {
    return Fail(kExitUsage, "usage: j6ctl " + name + (command->synopsis.empty() ? "" : " ") +
                                std::string(command->synopsis));
  }
  return (this->*run)(split);
}

bool Ctl::Prepare() {
  if (m_names) return true;
  if (const DataFileLoad layout = LoadKeyLayout(m_layout, m_system.exeDir); layout.count != kKeyCount) {
    Fail(kExitFailed, "the key layout cannot be used: " + layout.fault);
    return false;
  }
  m_names = std::make_unique<KeyNames>(m_layout);
  // Without the hive the defaults stand in, as in the programs; the commands that store say so themselves,
  // and a terminal shows no more than that.
  if (!LoadSettingsWithDefaults(m_system.registry, m_layout, *m_settings)) {
    log::Debug("the settings cannot be read; the defaults stand in");
  }
  return true;
}

ProfileStore& Ctl::Store() {
  if (!m_store) {
    m_store = std::make_unique<ProfileStore>(
        ProfilePaths(m_system.profileDir, LangText(LangKey::str_profile_title)), m_layout, &m_messageBox);
  }
  return *m_store;
}

std::optional<int> Ctl::ProfileNumber(const std::string& text) {
  const auto number = SmallNumber(text);
  if (!number || *number < 1 || *number > kProfileSlotCount) {
    Fail(kExitUsage,
         "profile number must be 1.." + std::to_string(kProfileSlotCount) + " (given: '" + text + "')");
    return std::nullopt;
  }
  return *number - 1;
}

std::optional<std::u16string> Ctl::ReadSlot(int slot, tagProfileFile& image) {
  auto path = Store().ResolveSlot(slot);
  if (!path) {
    Fail(kExitFailed, "profile " + std::to_string(slot + 1) + " has no file (profile folder '" +
                          m_system.profileDir + "')");
    return std::nullopt;
  }
  std::error_code ec;
  size_t bytes = 0;
  if (!ReadProfileFile(FileSystemPath(*path), image, ec, &bytes)) {
    Fail(kExitFailed, FileSystemPath(*path) + ": " + ec.message());
    return std::nullopt;
  }
  if (bytes < kProfileFileSize) {
    Fail(kExitFailed, FileSystemPath(*path) + ": the file ends after " + std::to_string(bytes) + " of " +
                          std::to_string(kProfileFileSize) + " bytes");
    return std::nullopt;
  }
  return path;
}

bool Ctl::OpenDriver(CUSBDriver& driver, int& code) {
  if (!driver.OpenDevice()) {
    code = Fail(kExitUnavailable, kDriverHostMissing);
    return false;
  }
  return true;
}

int Ctl::RefuseDeniedKeyboard() {
  if (usb::CheckKeyboardAccess(m_system.bus) != usb::KeyboardAccess::kDenied) return kExitOk;
  return Fail(kExitUnavailable, usb::kKeyboardDeniedAdvice);
}

int Ctl::LockSettings() {
  const RegStatus locked = m_system.registry.LockForUpdate(kUpdateLockPatience, m_lock);
  if (locked == RegStatus::kBusy) return Fail(kExitBusy, kSettingsBusy);
  if (locked != RegStatus::kSuccess) return Fail(kExitFailed, "the settings cannot be locked for a change");
  if (!LoadSettingsWithDefaults(m_system.registry, m_layout, *m_settings)) {
    UnlockSettings();
    return Fail(kExitFailed, "the settings cannot be read from the registry; nothing was changed");
  }
  m_locked = std::make_unique<SettingsImage>(*m_settings);
  return kExitOk;
}

int Ctl::StoreSettings(SettingsImage& settings) {
  auto scratch = std::make_unique<SettingsImage>(settings);
  CurrentProfile current;
  // The profile's own fields stay; only its tables are replaced.
  Store().LoadCurrentSlot(*scratch, current, m_keyTable);
  settings.proSettingSel = scratch->proSettingSel;
  m_keyTable.LoadFromTable(settings.keySetting);
  auto image = std::make_unique<tagProfileFile>();
  const auto path = Store().ComposeCurrent(settings, current, m_keyTable, *image);
  if (!path) {
    return Fail(kExitFailed, "profile " + std::to_string(settings.proSettingSel + 1) +
                                 " has no file; nothing was changed");
  }
  return StoreBoth(settings, FileSystemPath(*path), *image);
}

int Ctl::StoreBoth(const SettingsImage& settings, const std::string& file, const tagProfileFile& image) {
  std::vector<uint8_t> bytes(kProfileFileSize);
  EncodeProfileFile(image, std::span<uint8_t, kProfileFileSize>(bytes.data(), kProfileFileSize));
  StagedReplacement staged;
  std::error_code ec;
  if (!staged.Prepare(file, bytes, ec)) {
    return Fail(kExitFailed, "the profile file " + file + " cannot be written (" + ec.message() +
                                 "); nothing was changed");
  }
  const RegStatus stored = WriteAllSettings(m_system.registry, settings);
  if (stored == RegStatus::kBusy) return Fail(kExitBusy, kSettingsBusy);
  if (stored != RegStatus::kSuccess) {
    return Fail(kExitFailed,
                "the settings cannot be stored in the registry; nothing was changed (the profile file " +
                    file + " keeps its content)");
  }
  if (!staged.Commit(ec)) {
    const bool restored = m_locked && SaveAllSettings(m_system.registry, *m_locked);
    return Fail(kExitFailed, "the profile file " + file + " cannot be replaced (" + ec.message() + "); " +
                                 (restored ? "the registry holds its values as before, nothing was changed"
                                           : "the registry's values could not be put back either"));
  }
  return kExitOk;
}

int Ctl::ApplyStored(const Arguments& arguments, const std::string& stored) {
  if (arguments.Has("--no-apply")) {
    m_out << stored << "; not applied (--no-apply)\n";
    return kExitOk;
  }
  const WindowHandle service = Service();
  if (service == 0) {
    return Fail(kExitUnavailable, stored + ", but not applied: " + kServiceMissing);
  }
  const auto answer = TrySendMessage(service, kMsgSwitchProfile, 0, m_settings->proSettingSel);
  if (answer == kSwitchApplied) {
    m_out << stored << " and applied\n";
    return kExitOk;
  }
  return SwitchOutcome(answer, stored + ", but not applied: ", static_cast<int>(m_settings->proSettingSel));
}

int Ctl::SwitchOutcome(std::optional<int64_t> answer, const std::string& before, int slot) {
  const std::string profile = "profile " + std::to_string(slot + 1);
  if (!answer) return Fail(kExitFailed, before + "J6_Setting did not answer");
  switch (*answer) {
    case kSwitchBusy:
      return Fail(kExitBusy, kSettingsBusy);
    case kSwitchNotLoaded:
      return Fail(kExitFailed, before + "J6_Setting cannot read " + profile);
    case kSwitchNotStored:
      return Fail(kExitFailed, before + "J6_Setting cannot store the settings of " + profile +
                                   " and stays with the profile it had");
    case kSwitchQueued:
      return Fail(kExitFailed, before + "J6_Setting is in the middle of an apply; it takes up " + profile +
                                   " after that, which is not confirmed here");
    default:
      return Fail(kExitFailed, before + "J6_Setting gave the unknown answer " + std::to_string(*answer));
  }
}

// ---- Commands ----

int Ctl::Status(const Arguments& arguments) {
  if (!Prepare()) return kExitFailed;
  const auto devices = m_system.bus.ListDevices();
  const bool denied =
      !devices.empty() && usb::CheckKeyboardAccess(m_system.bus) == usb::KeyboardAccess::kDenied;
  CUSBDriver driver(m_system.devices);
  const bool driverHost = driver.OpenDevice();
  const bool service = Service() != 0;
  const bool complete = !devices.empty() && !denied && driverHost && service;
  const std::optional<std::string> foreground = service ? PublishedForegroundSource() : std::nullopt;
  const int slot = ValidSlot(m_settings->proSettingSel);
  const auto path = Store().ResolveSlot(slot);
  uint32_t keyboardRate = 0;
  const bool rateRead = driverHost && driver.ReadReportRate(keyboardRate);
  const bool verifyWrites = ReadVerifyWrites(m_system.registry);

  if (arguments.Has("--json")) {
    Json keyboards = Json::array();
    for (const auto& device : devices)
      keyboards.push_back(
          {{"serial", device.serial}, {"emulated", device.emulated}, {"accessible", !denied}});
    Json json = {
        {"keyboards", std::move(keyboards)},
        {"zokeyd", driverHost},
        {"J6_Setting", service},
        {"foreground", foreground ? Json(*foreground) : Json()},
        {"profile", {{"number", slot + 1}, {"name", path ? Json(Utf16ToUtf8(FileTitle(*path))) : Json()}}},
        {"rate",
         {{"stored", RateJson(m_settings->rateSetting)},
          {"keyboard", rateRead ? RateJson(keyboardRate) : Json()}}},
        {"verifyWrites", verifyWrites},
    };
    m_out << Dumped(json) << '\n';
    return complete ? kExitOk : kExitUnavailable;
  }
  if (devices.empty()) m_out << "keyboard:      not attached\n";
  for (const auto& device : devices) {
    m_out << "keyboard:      attached (" << device.serial << (device.emulated ? ", emulated" : "") << ")\n";
  }
  if (denied) m_out << "               but this user may not open it\n";
  m_out << "zokeyd:        " << (driverHost ? "running" : "not running") << '\n';
  m_out << "J6_Setting:    " << (service ? "running" : "not running") << '\n';
  if (service) m_out << "foreground:    " << foreground.value_or("not chosen yet") << '\n';
  m_out << "profile:       " << slot + 1;
  if (path) m_out << " " << Quoted(FileTitle(*path));
  m_out << '\n';
  m_out << "rate:          " << RateText(m_settings->rateSetting) << " (stored)";
  if (rateRead) m_out << ", " << RateText(keyboardRate) << " (keyboard)";
  m_out << '\n';
  m_out << "verify writes: " << (verifyWrites ? "on" : "off") << '\n';
  if (denied) return Fail(kExitUnavailable, usb::kKeyboardDeniedAdvice);
  return complete ? kExitOk : kExitUnavailable;
}

int Ctl::Apply(const Arguments& arguments) {
  if (!Prepare()) return kExitFailed;
  if (const int refused = RefuseDeniedKeyboard(); refused != kExitOk) return refused;
  const WindowHandle service = Service();
  if (service == 0) return Fail(kExitUnavailable, kServiceMissing);
  const auto done = TrySendMessage(service, kMsgApplySettings, 0, kApplyWithoutProgress);
  if (!done) return Fail(kExitFailed, "J6_Setting did not answer");
  if (!arguments.Has("--verify")) {
    m_out << "applied\n";
    return kExitOk;
  }
  CUSBDriver driver(m_system.devices);
  int code = kExitOk;
  if (!OpenDriver(driver, code)) return code;
  KeyTable table{};
  const KeyTableRead read = driver.ReadKeyTable(table);
  if (read == KeyTableRead::kNoKeyboard) return Fail(kExitUnavailable, "no keyboard to read back");
  if (read != KeyTableRead::kRead) return Fail(kExitFailed, "the key table cannot be read back");
  // What the service applied is what is stored now.
  auto settings = std::make_unique<SettingsImage>(*m_settings);
  if (!ReloadSettings(m_system.registry, *settings)) {
    log::Debug("the stored settings cannot be read again; they are compared as read before");
  }
  const WrittenTables expected = ExpectedApply(*settings, table);
  DriverReadBack reader(driver);
  const std::vector<TableDifference> differences = CompareWithKeyboard(expected, reader);
  if (!differences.empty()) {
    m_err << "j6ctl: the keyboard does not hold what was written:\n" << DescribeDifferences(differences);
    return kExitDifferent;
  }
  m_out << "applied and verified: the key table, " << expected.combinations.size() << " combination and "
        << expected.macros.size() << " macro blocks read back as written\n";
  return kExitOk;
}

int Ctl::Rate(const Arguments& arguments) {
  const std::string& text = arguments.words[0];
  const auto rate = RateCode(text);
  if (!rate) {
    return Fail(kExitUsage, "the report rate must be 125, 500 or 1000 (Hz), or the code 8, 2 or 1 (given: '" +
                                text + "')");
  }
  if (!Prepare()) return kExitFailed;
  if (const int refused = RefuseDeniedKeyboard(); refused != kExitOk) return refused;
  const WindowHandle service = Service();
  if (service == 0) return Fail(kExitUnavailable, kServiceMissing);
  if (const int code = LockSettings(); code != kExitOk) return code;
  const RegStatus stored = WriteRateSetting(m_system.registry, *rate);
  if (stored == RegStatus::kBusy) return Fail(kExitBusy, kSettingsBusy);
  if (stored != RegStatus::kSuccess) return Fail(kExitFailed, "the rate cannot be stored in the registry");
  // Told while the lock is held: the service stores its own rate with a switch, which must not come
  // between this store and the service learning of it.
  const bool told = TrySendMessage(service, kMsgSetRate, *rate, 0).has_value();
  UnlockSettings();
  if (!told) return Fail(kExitFailed, "the rate is stored, but J6_Setting did not answer");
  m_out << "report rate " << RateText(*rate) << " stored and sent\n";
  return kExitOk;
}

int Ctl::Restore(const Arguments& arguments) {
  if (!Prepare()) return kExitFailed;
  if (const int refused = RefuseDeniedKeyboard(); refused != kExitOk) return refused;
  const WindowHandle service = Service();
  if (service == 0) return Fail(kExitUnavailable, kServiceMissing);
  // Stored first: the keyboard is reset only when the settings that go with it are.
  if (const int code = LockSettings(); code != kExitOk) return code;
  CurrentProfile current;
  Store().LoadCurrentSlot(*m_settings, current, m_keyTable);  // the profile's macros and combinations stay
  BuildDefaultKeySetting(m_layout, m_settings->keySetting);
  if (const int code = StoreSettings(*m_settings); code != kExitOk) return code;
  UnlockSettings();
  if (!TrySendMessage(service, kMsgRestoreFactory, 0, 0))
    return Fail(kExitFailed, "the settings are stored, but J6_Setting did not answer");
  return ApplyStored(arguments, "keyboard restored to its factory state, every key back to its own function");
}

int Ctl::ProfileList(const Arguments& arguments) {
  if (!Prepare()) return kExitFailed;
  const int current = ValidSlot(m_settings->proSettingSel);
  const bool json = arguments.Has("--json");
  if (!json) m_out << " #  name                      switches with         note\n";
  Json list = Json::array();
  int code = kExitOk;
  for (int slot = 0; slot < kProfileSlotCount; ++slot) {
    auto image = std::make_unique<tagProfileFile>();
    const auto path = ReadSlot(slot, *image);
    if (!path) {
      code = kExitFailed;
      continue;
    }
    const std::string name = Utf16ToUtf8(FileTitle(*path));
    const std::string note = Utf16ToUtf8(NameText(image->note));
    const std::u16string programPath = NameText(image->program);
    if (json) {
      list.push_back({{"number", slot + 1},
                      {"current", slot == current},
                      {"name", name},
                      {"note", note},
                      {"program", programPath.empty() ? Json() : Json(FileSystemPath(programPath))},
                      {"autoSwitch", image->autoSwitch != 0},
                      {"file", FileSystemPath(*path)}});
      continue;
    }
    std::string program = FileSystemPath(FileNameWithExtension(programPath));
    if (program.empty()) program = "-";
    if (image->autoSwitch == 0 && program != "-") program = "(off) " + program;
    char line[512];
    std::snprintf(line, sizeof line, "%2d%c %-25s %-21s %s\n", slot + 1, slot == current ? '*' : ' ',
                  name.c_str(), program.c_str(), note.c_str());
    m_out << line;
  }
  if (json) m_out << Dumped(list) << '\n';
  return code;
}

int Ctl::ProfileShow(const Arguments& arguments) {
  const auto slot = ProfileNumber(arguments.words[0]);
  if (!slot) return kExitUsage;
  if (!Prepare()) return kExitFailed;
  auto image = std::make_unique<tagProfileFile>();
  const auto path = ReadSlot(*slot, *image);
  if (!path) return kExitFailed;
  m_out << "profile " << *slot + 1 << ": " << Utf16ToUtf8(FileTitle(*path))
        << (*slot == ValidSlot(m_settings->proSettingSel) ? " (current)" : "") << '\n';
  m_out << "file:     " << FileSystemPath(*path) << '\n';
  m_out << "note:     " << Utf16ToUtf8(NameText(image->note)) << '\n';
  const std::u16string program = NameText(image->program);
  m_out << "program:  " << (program.empty() ? "-" : FileSystemPath(program))
        << (program.empty()     ? ""
            : image->autoSwitch ? " (switches automatically)"
                                : " (not switching)")
        << '\n';
  m_out << "keys that do something else:\n";
  int changed = 0;
  for (int i = 0; i < kKeyCount; ++i) {
    const KeyAssignment key = ReadKeyAssignment(image->keys, i);
    if (key.keyCode == 0 || (key.type == TypeDefault && key.value == 0)) continue;
    char line[128];
    std::snprintf(line, sizeof line, "  %-14s %s\n", m_names->NameOf(key.keyCode).c_str(),
                  ActionText(key.type, key.value, *m_names).c_str());
    m_out << line;
    ++changed;
  }
  if (changed == 0) m_out << "  none\n";
  const uint32_t macros = std::min<uint32_t>(ReadMacroCount(image->macros), kMacroRecordCount);
  m_out << "macros:   " << macros << '\n';
  for (uint32_t m = 0; m < macros; ++m) {
    const tagMacroInfo macro = ReadMacroInfo(image->macros, static_cast<int>(m));
    m_out << "  " << m + 1 << " " << Quoted(NameText(macro.name)) << ": " << macro.eventCount << " events, "
          << macro.loopCount << (macro.loopCount == 1 ? " time" : " times") << '\n';
  }
  const uint32_t combinations = std::min<uint32_t>(ReadCombCount(image->combinations), kCombRecordCount);
  m_out << "combinations: " << combinations << '\n';
  for (uint32_t c = 0; c < combinations; ++c) {
    const tagCombKey comb = ReadCombKey(image->combinations, static_cast<int>(c));
    std::string keys;
    for (const uint8_t code : comb.keys) {
      if (code == 0) continue;
      keys += (keys.empty() ? "" : " + ") + m_names->NameOf(code);
    }
    m_out << "  " << c + 1 << " " << Quoted(NameText(comb.name)) << ": " << keys << '\n';
  }
  return kExitOk;
}

int Ctl::ProfileSwitch(const Arguments& arguments) {
  const auto slot = ProfileNumber(arguments.words[0]);
  if (!slot) return kExitUsage;
  if (!Prepare()) return kExitFailed;
  const WindowHandle service = Service();
  if (service == 0) return Fail(kExitUnavailable, kServiceMissing);
  auto image = std::make_unique<tagProfileFile>();
  const auto path = ReadSlot(*slot, *image);  // the service reads the same file; a bad one is told here
  if (!path) return kExitFailed;
  const auto answer = TrySendMessage(service, kMsgSwitchProfile, 0, *slot);
  if (answer != kSwitchApplied) {
    return SwitchOutcome(answer, "not switched to profile " + std::to_string(*slot + 1) + ": ", *slot);
  }
  m_out << "switched to profile " << *slot + 1 << " " << Quoted(FileTitle(*path)) << " and applied it\n";
  return kExitOk;
}

int Ctl::LoadRows(int slot, ProfileRows& rows) {
  // A command that rewrites the current profile keeps its name, note and program as it read them: the
  // lock keeps such a command and this one from writing over each other.
  if (const int code = LockSettings(); code != kExitOk) return code;
  auto image = std::make_unique<tagProfileFile>();
  if (!ReadSlot(slot, *image)) return kExitFailed;
  // Every slot gets its default file now, as the other commands give it, so the rows find a file each and
  // the names they hold can be compared.
  for (int other = 0; other < kProfileSlotCount; ++other) {
    if (other != slot && !Store().ResolveSlot(other)) return kExitFailed;
  }
  m_keyTable.LoadFromTable(m_settings->keySetting);
  if (!Store().LoadRows(rows, m_keyTable))
    return Fail(kExitFailed, "the profile folder '" + m_system.profileDir + "' cannot be read");
  return kExitOk;
}

int Ctl::WriteChangedRow(const ProfileRows& rows, int slot, bool newFile, bool binding, std::string done) {
  const ProfileRow& row = rows[static_cast<size_t>(slot)];
  if (!Store().WriteRow(row)) return Fail(kExitFailed, FileSystemPath(row.Path()) + " cannot be written");
  if (newFile) {
    Store().WriteIndex(rows);
    // The index is what every program finds the profile by: a rename it does not record did not happen,
    // and its new file goes again.
    if (Store().PathFromEntry(slot, Store().ReadIndexEntry(slot)) != row.Path()) {
      std::error_code ec;
      std::filesystem::remove(FileSystemPath(row.Path()), ec);
      return Fail(kExitFailed, "the profile index " + FileSystemPath(Store().Paths().IndexFile()) +
                                   " cannot be written; nothing was changed");
    }
  }
  UnlockSettings();  // before the service is asked: it takes the lock itself
  if (binding) RefreshProfileWatch(done);
  m_out << done << '\n';
  return kExitOk;
}

void Ctl::RefreshProfileWatch(std::string& done) {
  const WindowHandle service = Service();
  if (service != 0 && TrySendMessage(service, kMsgApplySettings, 0, kApplyWithoutProgress)) return;
  done += " (J6_Setting takes it up when it next starts or applies)";
}

// A text of a profile's name or note as given on the command line; nothing (reported) when it is too long.
std::optional<std::u16string> ProfileText(const std::string& text, const char* what,
                                          const std::function<int(int, const std::string&)>& fail) {
  std::u16string value = Utf8ToUtf16(text);
  if (value.size() > kProfileTextLimit) {
    fail(kExitUsage, std::string("a profile ") + what + " has at most " + std::to_string(kProfileTextLimit) +
                         " characters, as on the profile page (given: '" + text + "')");
    return std::nullopt;
  }
  return value;
}

int Ctl::ProfileRename(const Arguments& arguments) {
  const auto slot = ProfileNumber(arguments.words[0]);
  if (!slot) return kExitUsage;
  if (!Prepare()) return kExitFailed;
  auto rows = std::make_unique<ProfileRows>();
  if (const int code = LoadRows(*slot, *rows); code != kExitOk) return code;
  const std::u16string name = Utf8ToUtf16(arguments.words[1]);
  ProfileRow& row = (*rows)[static_cast<size_t>(*slot)];
  const std::string number = std::to_string(*slot + 1);
  if (name == row.Name()) {
    m_out << "profile " << number << " is already named " << Quoted(name) << '\n';
    return kExitOk;
  }
  const std::u16string problem = ProfileRenameProblem(*rows, *slot, name);
  if (!problem.empty()) {
    return Fail(kExitUsage,
                "profile " + number + " cannot be named " + Quoted(name) + ": " + Utf16ToUtf8(problem));
  }
  const std::u16string oldPath = row.Path();
  if (!row.Rename(name)) return Fail(kExitUsage, "profile " + number + " cannot be named " + Quoted(name));
  return WriteChangedRow(*rows, *slot, true, false,
                         "profile " + number + " renamed to " + Quoted(name) + " (" +
                             FileSystemPath(row.Path()) + "; " + FileSystemPath(oldPath) + " is kept)");
}

int Ctl::ProfileNote(const Arguments& arguments) {
  const auto slot = ProfileNumber(arguments.words[0]);
  if (!slot) return kExitUsage;
  const auto note = ProfileText(arguments.words[1], "note",
                                [this](int code, const std::string& message) { return Fail(code, message); });
  if (!note) return kExitUsage;
  if (!Prepare()) return kExitFailed;
  auto rows = std::make_unique<ProfileRows>();
  if (const int code = LoadRows(*slot, *rows); code != kExitOk) return code;
  (*rows)[static_cast<size_t>(*slot)].SetNote(*note);
  const std::string number = std::to_string(*slot + 1);
  return WriteChangedRow(*rows, *slot, false, false,
                         note->empty() ? "profile " + number + " has no note now"
                                       : "profile " + number + " note set to " + Quoted(*note));
}

// The file of a program given as a path, or as a name looked up on PATH as a shell would; nothing when
// there is no such file.
std::optional<std::string> ProgramFile(const std::string& program) {
  std::error_code ec;
  if (program.find('/') != std::string::npos) {
    if (std::filesystem::is_regular_file(program, ec)) return std::filesystem::absolute(program, ec).string();
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "";
  while (!folders.empty() && !program.empty()) {
    const size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / program;
    if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate.string();
  }
  return std::nullopt;
}

int Ctl::ProfileBind(const Arguments& arguments) {
  const auto slot = ProfileNumber(arguments.words[0]);
  if (!slot) return kExitUsage;
  const std::string& program = arguments.words[1];
  const auto file = ProgramFile(program);
  if (!file) return Fail(kExitUsage, "no program '" + program + "' (not a file, and not found on PATH)");
  const std::u16string bound = BoundProgramPath(*file);
  if (bound.size() >= static_cast<size_t>(kNameUnits)) {
    return Fail(kExitUsage, "the path of '" + program + "' is longer than the " +
                                std::to_string(kNameUnits - 1) + " characters a profile keeps");
  }
  if (!Prepare()) return kExitFailed;
  auto rows = std::make_unique<ProfileRows>();
  if (const int code = LoadRows(*slot, *rows); code != kExitOk) return code;
  ProfileRow& row = (*rows)[static_cast<size_t>(*slot)];
  row.SetProgram(bound);
  const std::string number = std::to_string(*slot + 1);
  std::string done = "profile " + number + " bound to " + FileSystemPath(bound);
  if (row.AutoSwitch() == 0)
    done += "; automatic switching is off for it (j6ctl profile auto " + number + " on)";
  return WriteChangedRow(*rows, *slot, false, true, done);
}

int Ctl::ProfileUnbind(const Arguments& arguments) {
  const auto slot = ProfileNumber(arguments.words[0]);
  if (!slot) return kExitUsage;
  if (!Prepare()) return kExitFailed;
  auto rows = std::make_unique<ProfileRows>();
  if (const int code = LoadRows(*slot, *rows); code != kExitOk) return code;
  (*rows)[static_cast<size_t>(*slot)].SetProgram(u"");
  return WriteChangedRow(*rows, *slot, false, true,
                         "profile " + std::to_string(*slot + 1) + " bound to no program");
}

int Ctl::ProfileAuto(const Arguments& arguments) {
  const auto slot = ProfileNumber(arguments.words[0]);
  if (!slot) return kExitUsage;
  const std::string& word = arguments.words[1];
  if (word != "on" && word != "off")
    return Fail(kExitUsage, "profile auto takes on or off (given: '" + word + "')");
  if (!Prepare()) return kExitFailed;
  auto rows = std::make_unique<ProfileRows>();
  if (const int code = LoadRows(*slot, *rows); code != kExitOk) return code;
  ProfileRow& row = (*rows)[static_cast<size_t>(*slot)];
  row.SetAutoSwitch(word == "on");
  const std::string number = std::to_string(*slot + 1);
  std::string done = "automatic switching to profile " + number + " " + word;
  if (word == "on" && row.ProgramPath().empty())
    done += "; it is bound to no program yet (j6ctl profile bind " + number + " PROGRAM)";
  return WriteChangedRow(*rows, *slot, false, true, done);
}

int Ctl::ProfileExport(const Arguments& arguments) {
  const auto slot = ProfileNumber(arguments.words[0]);
  if (!slot) return kExitUsage;
  if (!Prepare()) return kExitFailed;
  auto image = std::make_unique<tagProfileFile>();
  if (!ReadSlot(*slot, *image)) return kExitFailed;
  const std::string& file = arguments.words[1];
  std::error_code ec;
  if (!WriteProfileFile(file, *image, ec)) return Fail(kExitFailed, file + ": " + ec.message());
  m_out << "profile " << *slot + 1 << " written to " << file << '\n';
  return kExitOk;
}

// Why bytes are not a profile file, or empty when they are one.
std::string ProfileFileProblem(std::span<const uint8_t> bytes, const tagProfileFile& image) {
  if (bytes.size() != kProfileFileSize) {
    return "a profile file has " + std::to_string(kProfileFileSize) + " bytes, this one " +
           std::to_string(bytes.size());
  }
  for (const NameField* field : {&image.name, &image.program, &image.note}) {
    if (std::find(field->begin(), field->end(), u'\0') == field->end()) return "a text field has no end";
  }
  if (ReadMacroCount(image.macros) > kMacroRecordCount) return "the macro count is beyond 100";
  if (ReadCombCount(image.combinations) > kCombRecordCount) return "the combination count is beyond 100";
  for (int i = 0; i < kKeyCount; ++i) {
    const KeyAssignment key = ReadKeyAssignment(image.keys, i);
    if (key.keyCode > 0xFF || key.type > TypeSingleKey || (key.type == 0 && key.keyCode != 0)) {
      return "key entry " + std::to_string(i + 1) + " is not a key assignment";
    }
  }
  return {};
}

int Ctl::ProfileImport(const Arguments& arguments) {
  const auto slot = ProfileNumber(arguments.words[0]);
  if (!slot) return kExitUsage;
  if (!Prepare()) return kExitFailed;
  const std::string& file = arguments.words[1];
  std::error_code ec;
  const auto bytes = ReadFileStart(file, kProfileFileSize + 1, ec);
  if (!bytes) return Fail(kExitFailed, file + ": " + ec.message());
  auto image = std::make_unique<tagProfileFile>();
  DecodeProfileFile(*bytes, *image);
  // Only one byte past a profile's size is read; the size told is the file's own.
  std::string problem = ProfileFileProblem(*bytes, *image);
  if (bytes->size() > kProfileFileSize) {
    const auto size = std::filesystem::file_size(file, ec);
    problem = "a profile file has " + std::to_string(kProfileFileSize) + " bytes, this one " +
              (ec ? "more" : std::to_string(size));
  }
  if (!problem.empty()) return Fail(kExitBadFile, file + ": not a profile file: " + problem);
  if (const int code = LockSettings(); code != kExitOk) return code;
  const auto path = Store().ResolveSlot(*slot);
  if (!path) return Fail(kExitFailed, "profile " + std::to_string(*slot + 1) + " has no file");
  const std::string stored =
      file + " imported into profile " + std::to_string(*slot + 1) + " (" + FileSystemPath(*path) + ")";
  if (*slot != ValidSlot(m_settings->proSettingSel)) {
    if (!WriteProfileFile(FileSystemPath(*path), *image, ec))
      return Fail(kExitFailed, FileSystemPath(*path) + ": " + ec.message());
    m_out << stored << '\n';
    return kExitOk;
  }
  m_settings->keySetting = image->keys;
  m_settings->macroSetting = image->macros;
  m_settings->combSetting = image->combinations;
  if (const int code = StoreBoth(*m_settings, FileSystemPath(*path), *image); code != kExitOk) return code;
  UnlockSettings();
  return ApplyStored(arguments, stored);
}

int Ctl::Keys(const Arguments& arguments) {
  if (arguments.Has("--positions") && arguments.Has("--json"))
    return Fail(kExitUsage, "keys takes --positions or --json, not both");
  if (!Prepare()) return kExitFailed;
  if (const int refused = RefuseDeniedKeyboard(); refused != kExitOk) return refused;
  CUSBDriver driver(m_system.devices);
  int code = kExitOk;
  if (!OpenDriver(driver, code)) return code;
  auto state = std::make_unique<emulator::KeyboardState>();
  const KeyTableRead read = driver.ReadKeyTable(state->keyTable);
  if (read == KeyTableRead::kNoKeyboard) return Fail(kExitUnavailable, "no keyboard attached");
  if (read != KeyTableRead::kRead) return Fail(kExitFailed, "the key table cannot be read");
  // A block that cannot be read shows as empty.
  for (int number = 1; number <= kCombinationNumbers; ++number) {
    if (!driver.ReadCombination(number, state->combinations[static_cast<size_t>(number - 1)])) {
      log::Debug("combination block %d cannot be read", number);
    }
  }
  for (int number = 0; number <= kMacroNumbers; ++number) {
    if (!driver.ReadMacro(number, state->macros[static_cast<size_t>(number)])) {
      log::Debug("macro block %d cannot be read", number);
    }
  }
  // A key may name a block past those the service clears; it is read for the key's words.
  for (int position = 0; position < kKeyTablePositions; ++position) {
    const KeyEntry entry = ReadKeyEntry(state->keyTable, position);
    if (entry[0] == kKindMacro && entry[2] > kMacroNumbers &&
        !driver.ReadMacro(entry[2], state->macros[entry[2]])) {
      log::Debug("macro block %d cannot be read", entry[2]);
    }
  }
  uint32_t rate = 0;
  if (driver.ReadReportRate(rate)) state->rateCode = static_cast<uint8_t>(rate);
  if (arguments.Has("--positions")) {
    m_out << DescribeKeyboard(emulator::ContentsOf(*state));
    return kExitOk;
  }
  // The stored assignments name what they meant where the keyboard holds what they give.
  std::map<uint32_t, Action> stored;
  for (int i = 0; i < kKeyCount; ++i) {
    const KeyAssignment key = ReadKeyAssignment(m_settings->keySetting, i);
    if (!ActionText(key.type, key.value, *m_names).starts_with("raw:"))
      stored.emplace(key.keyCode, Action{key.type, key.value});
  }
  const bool json = arguments.Has("--json");
  Json list = Json::array();
  for (const tagButtonPos& key : m_layout) {
    const auto position = PositionOfKey(key.code);
    std::optional<Action> action;
    std::string description = "no position";
    if (position) {
      const auto it = stored.find(key.code);
      action = ActionOfEntry(*position, it == stored.end() ? std::nullopt : std::optional(it->second),
                             *m_settings, *state, *m_names);
      description = DescribeEntry(emulator::ContentsOf(*state), ReadKeyEntry(state->keyTable, *position));
    }
    const std::string words = action ? ActionText(action->type, action->value, *m_names) : "";
    if (json) {
      list.push_back({{"key", m_names->NameOf(key.code)},
                      {"action", action ? Json(words) : Json()},
                      {"sends", description}});
      continue;
    }
    char line[256];
    std::snprintf(line, sizeof line, "%-14s%-22s%s\n", m_names->NameOf(key.code).c_str(),
                  action ? words.c_str() : "-", description.c_str());
    m_out << line;
  }
  if (json) {
    m_out << Dumped(Json{{"keys", std::move(list)}, {"rate", RateJson(state->rateCode)}}) << '\n';
  } else {
    m_out << "report rate " << RateText(state->rateCode) << '\n';
  }
  return kExitOk;
}

int Ctl::Set(const Arguments& arguments) {
  if (!Prepare()) return kExitFailed;
  const std::string& keyName = arguments.words[0];
  const auto code = m_names->CodeOf(keyName);
  const bool onLayout = code && std::any_of(m_layout.begin(), m_layout.end(),
                                            [&](const tagButtonPos& key) { return key.code == *code; });
  if (!onLayout) {
    return Fail(kExitUsage, "unknown key '" + keyName + "' (see j6ctl help keys-names)");
  }
  const std::string& words = arguments.words[1];
  // Settings files keep stored pairs no page gives as raw:TYPE:VALUE; a key is only given what a page
  // could give it.
  if (words.starts_with("raw:")) {
    return Fail(kExitUsage,
                "raw:TYPE:VALUE is only the form settings files keep values without a name in; "
                "set takes the actions of j6ctl set --help");
  }
  std::string error;
  const auto action = ParseAction(words, *m_names, &error);
  if (!action) return Fail(kExitUsage, error);
  if (action->type == TypeSingleKey && UsageOfKey(action->value) == 0) {
    return Fail(kExitUsage, "the keyboard cannot send " + words + " (it has no key code for it)");
  }
  if (const int code = LockSettings(); code != kExitOk) return code;
  // Work on the current profile as J6_Config does: its file holds the tables.
  CurrentProfile current;
  if (!Store().LoadCurrentSlot(*m_settings, current, m_keyTable)) {
    return Fail(kExitFailed, "the current profile cannot be read");
  }
  if (action->type == TypeMacro && action->value >= ReadMacroCount(m_settings->macroSetting)) {
    return Fail(kExitUsage, "there is no macro " + std::to_string(action->value + 1) + " (the profile has " +
                                std::to_string(ReadMacroCount(m_settings->macroSetting)) + ")");
  }
  if (action->type == TypeCombination && action->value >= ReadCombCount(m_settings->combSetting)) {
    return Fail(kExitUsage, "there is no combination " + std::to_string(action->value + 1) +
                                " (the profile has " +
                                std::to_string(ReadCombCount(m_settings->combSetting)) + ")");
  }
  bool found = false;
  for (int i = 0; i < kKeyCount; ++i) {
    KeyAssignment key = ReadKeyAssignment(m_settings->keySetting, i);
    if (key.keyCode != *code) continue;
    key.type = action->type;
    key.value = action->value;
    WriteKeyAssignment(m_settings->keySetting, i, key);
    found = true;
  }
  if (!found) return Fail(kExitFailed, "the current profile has no entry for " + m_names->NameOf(*code));
  if (const int stored = StoreSettings(*m_settings); stored != kExitOk) return stored;
  UnlockSettings();
  return ApplyStored(arguments,
                     m_names->NameOf(*code) + " set to " + ActionText(action->type, action->value, *m_names));
}

int Ctl::Dump(const Arguments& arguments) {
  if (!Prepare()) return kExitFailed;
  const std::string text = DumpSettings(*m_settings, *m_names);
  if (arguments.words.empty() || arguments.words[0] == "-") {
    m_out << text;
    return kExitOk;
  }
  const std::string& file = arguments.words[0];
  std::error_code ec;
  if (!ReplaceFile(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), ec)) {
    return Fail(kExitFailed, file + ": " + ec.message());
  }
  m_out << "settings written to " << file << '\n';
  return kExitOk;
}

int Ctl::Load(const Arguments& arguments) {
  if (!Prepare()) return kExitFailed;
  const std::string& file = arguments.words[0];
  std::string text;
  if (file == "-") {
    // One byte past the limit tells a text that is too large from one that just fits.
    std::array<char, 65536> chunk;
    while (text.size() <= kSettingsFileLimit && std::cin.read(chunk.data(), chunk.size()).gcount() > 0) {
      text.append(chunk.data(), static_cast<size_t>(std::cin.gcount()));
    }
  } else {
    std::error_code ec;
    const auto bytes = ReadFileStart(file, kSettingsFileLimit + 1, ec);
    if (!bytes) return Fail(kExitBadFile, file + ": " + ec.message());
    text.assign(bytes->begin(), bytes->end());
  }
  if (text.size() > kSettingsFileLimit) {
    return Fail(kExitBadFile, file + ": too large for a settings file (more than " +
                                  std::to_string(kSettingsFileLimit >> 20) +
                                  " MiB; dump writes well under one)");
  }
  auto loaded = std::make_unique<SettingsImage>();
  std::string error;
  if (!LoadSettings(text, *m_names, *loaded, &error)) return Fail(kExitBadFile, file + ": " + error);
  if (const int code = LockSettings(); code != kExitOk) return code;
  *m_settings = *loaded;
  const uint32_t slot = m_settings->proSettingSel;
  if (const int code = StoreSettings(*m_settings); code != kExitOk) return code;
  // The service learns of the rate before the lock goes, as with the rate command.
  const WindowHandle service = Service();
  if (!arguments.Has("--no-apply") && service != 0) {
    TrySendMessage(service, kMsgSetRate, m_settings->rateSetting, 0);
  }
  UnlockSettings();
  return ApplyStored(arguments, file + " loaded into profile " + std::to_string(slot + 1));
}

int Ctl::VerifyWrites(const Arguments& arguments) {
  if (arguments.words.empty()) {
    m_out << "verify writes: " << (ReadVerifyWrites(m_system.registry) ? "on" : "off") << '\n';
    return kExitOk;
  }
  const std::string& word = arguments.words[0];
  if (word != "on" && word != "off")
    return Fail(kExitUsage, "verify-writes takes on or off (given: '" + word + "')");
  if (!SaveVerifyWrites(m_system.registry, word == "on"))
    return Fail(kExitFailed, "the setting cannot be stored");
  m_out << "verify writes: " << word << '\n';
  return kExitOk;
}

int Ctl::Help(const Arguments& arguments) {
  if (arguments.words.empty()) {
    PrintUsage(m_out);
    return kExitOk;
  }
  std::string name = arguments.words[0];
  if (arguments.words.size() == 2) name += " " + arguments.words[1];
  if (name == "keys-names") {
    if (!Prepare()) return kExitFailed;
    m_out << "Keys of the keyboard:\n" << InColumns(m_names->LayoutNames(), m_system.outputWidth);
    m_out << "Other keys a key can send:\n" << InColumns(KeyNames::ExtraNames(), m_system.outputWidth);
    m_out << "Any key by its code, e.g. 0x41.\n";
    return kExitOk;
  }
  const CommandSpec* command = FindCommandSpec(name);
  if (command == nullptr) return Fail(kExitUsage, "unknown command '" + name + "'");
  PrintCommandHelp(*command, m_out);
  return kExitOk;
}

}  // namespace

int RunCtl(const std::vector<std::string>& arguments, const CtlSystem& system) {
  Ctl ctl(system);
  return ctl.Run(arguments);
}

}  // namespace j6::cli
