#include "cli/ctl.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "cli/actions.h"
#include "cli/key_names.h"
#include "cli/settings_json.h"
#include "core/key_assign_table.h"
#include "core/key_layout.h"
#include "core/profile_store.h"
#include "core/settings_record.h"
#include "core/settings_store.h"
#include "core/write_check.h"
#include "emulator/key_table_description.h"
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

constexpr char kServiceMissing[] =
    "J6_Setting is not running (it starts with J6_Config, with its autostart entry or its user unit)";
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

class Ctl;
using Handler = int (Ctl::*)(const Arguments&);

struct Command {
  std::string_view name;      // "apply", "profile switch"
  std::string_view synopsis;  // the arguments
  std::string_view summary;   // one line for the list of commands
  std::string_view details;   // more for the command's own help
  std::vector<std::string_view> options;
  size_t minWords;
  size_t maxWords;
  Handler run;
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
  void PrintUsage(std::ostream& to) const;
  void PrintCommandHelp(const Command& command, std::ostream& to) const;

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

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"status",
       "",
       "what is running, the current profile and the report rate",
       "Shows whether the keyboard is attached, whether zokeyd and J6_Setting run, the current profile and\n"
       "the report rate. Exits with 4 when the keyboard, zokeyd or J6_Setting is missing.\n",
       {},
       0,
       0,
       &Ctl::Status},
      {"apply",
       "[--verify]",
       "send the stored settings to the keyboard",
       "Asks J6_Setting to send the stored settings to the keyboard. With --verify the key table and the\n"
       "combination and macro blocks are read back afterwards and every difference is listed (exit 5).\n",
       {"--verify"},
       0,
       0,
       &Ctl::Apply},
      {"rate",
       "1|2|8",
       "set the keyboard's report rate",
       "Stores the report rate code (8, 2 or 1, as the rate dialog offers them) and sends it to the "
       "keyboard.\n",
       {},
       1,
       1,
       &Ctl::Rate},
      {"restore",
       "",
       "back to the factory state",
       "Puts the keyboard back to its factory state and every key of the current profile back to its own\n"
       "function. Macros, combinations and the report rate are kept.\n",
       {},
       0,
       0,
       &Ctl::Restore},
      {"profile list",
       "",
       "the seven profiles",
       "Lists the seven profiles; * marks the current one.\n",
       {},
       0,
       0,
       &Ctl::ProfileList},
      {"profile show",
       "N",
       "one profile in detail",
       "Shows profile N (1..7): its file, note, bound program and every key that does not do its own "
       "thing.\n",
       {},
       1,
       1,
       &Ctl::ProfileShow},
      {"profile switch",
       "N",
       "make profile N the current one and apply it",
       "Makes profile N (1..7) the current profile, as the automatic switch does: J6_Setting loads it, "
       "tells\n"
       "J6_Config and applies it.\n",
       {},
       1,
       1,
       &Ctl::ProfileSwitch},
      {"profile export",
       "N FILE",
       "copy profile N to a file",
       "Writes profile N (1..7) to FILE (replaced when it exists).\n",
       {},
       2,
       2,
       &Ctl::ProfileExport},
      {"profile import",
       "N FILE",
       "copy a profile file into profile N",
       "Copies a profile file into profile N (1..7), keeping the profile's own file name. A file that is not "
       "a\n"
       "whole profile is refused (exit 3). Importing into the current profile applies it.\n",
       {"--no-apply"},
       2,
       2,
       &Ctl::ProfileImport},
      {"keys",
       "[--positions]",
       "what every key sends now, read from the keyboard",
       "Reads the keyboard's tables and shows what every key sends, in words. With --positions every matrix\n"
       "position is listed instead, as j6-keyboard --show lists them.\n",
       {"--positions"},
       0,
       0,
       &Ctl::Keys},
      {"set",
       "KEY ACTION [--no-apply]",
       "give a key another function",
       "Gives KEY (a name such as CapsLock, A, Num7, LCtrl; see `j6ctl help keys-names`) another function "
       "in\n"
       "the current profile, stores it and applies it (unless --no-apply). ACTION is one of:\n",
       {"--no-apply"},
       2,
       2,
       &Ctl::Set},
      {"dump",
       "[FILE]",
       "all settings as JSON",
       "Writes the report rate, the current profile number, every key's function, the macros and the\n"
       "combinations as a readable JSON file (to standard output without FILE or with -).\n",
       {},
       0,
       1,
       &Ctl::Dump},
      {"load",
       "FILE [--no-apply]",
       "settings from a JSON file made by dump",
       "Reads a file written by dump (- for standard input), stores it as the settings of the profile it\n"
       "names and applies it (unless --no-apply). A damaged file changes nothing (exit 3).\n",
       {"--no-apply"},
       1,
       1,
       &Ctl::Load},
      {"verify-writes",
       "[on|off]",
       "the service's own check of every apply",
       "With on, J6_Setting reads the keyboard's tables back after every apply and shows any difference\n"
       "(registry value VerifyWrites of Software\\Zomak\\J6). Off by default. Without an argument, shows "
       "it.\n",
       {},
       0,
       1,
       &Ctl::VerifyWrites},
      {"help", "[COMMAND]", "this text, or a command's", "", {}, 0, 2, &Ctl::Help},
  };
  return commands;
}

const Command* FindCommand(std::string_view name) {
  for (const Command& command : Commands()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

void Ctl::PrintUsage(std::ostream& to) const {
  to << "usage: j6ctl COMMAND [ARGUMENTS]\n\nCommands:\n";
  for (const Command& command : Commands()) {
    std::string head =
        std::string(command.name) + (command.synopsis.empty() ? "" : " ") + std::string(command.synopsis);
    head.resize(std::max<size_t>(head.size() + 2, 34), ' ');
    to << "  " << head << command.summary << '\n';
  }
  to << "\n`j6ctl COMMAND --help` tells more. Exit codes: 0 done, 1 failed, 2 bad command line, 3 bad file,\n"
        "4 service, driver host or keyboard missing, 5 the keyboard does not hold what was written,\n"
        "6 the settings are busy (another program is writing them; nothing was changed).\n";
}

void Ctl::PrintCommandHelp(const Command& command, std::ostream& to) const {
  to << "usage: j6ctl " << command.name << (command.synopsis.empty() ? "" : " ") << command.synopsis << "\n\n"
     << command.details;
  if (command.name == "set") to << ActionNamesHelp();
}

int Ctl::Run(const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    PrintUsage(m_err);
    return kExitUsage;
  }
  if (arguments[0] == "--help" || arguments[0] == "-h") {
    PrintUsage(m_out);
    return kExitOk;
  }
  size_t used = 1;
  std::string name = arguments[0];
  if (name == "profile") {
    if (arguments.size() < 2 || arguments[1].starts_with('-')) {
      if (arguments.size() >= 2 && (arguments[1] == "--help" || arguments[1] == "-h")) {
        for (const Command& command : Commands()) {
          if (command.name.starts_with("profile ")) PrintCommandHelp(command, m_out), m_out << '\n';
        }
        return kExitOk;
      }
      return Fail(kExitUsage, "profile needs a command: list, show, switch, export or import");
    }
    name += " " + arguments[1];
    used = 2;
  }
  const Command* command = FindCommand(name);
  if (command == nullptr) {
    m_err << "j6ctl: unknown command '" << name << "'\n";
    PrintUsage(m_err);
    return kExitUsage;
  }
  Arguments split;
  for (size_t i = used; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (word == "--help" || word == "-h") {
      PrintCommandHelp(*command, m_out);
      return kExitOk;
    }
    if (word.starts_with("--")) {
      if (std::find(command->options.begin(), command->options.end(), word) == command->options.end()) {
        return Fail(kExitUsage,
                    "unknown option '" + word + "' for " + name + " (see j6ctl " + name + " --help)");
      }
      split.options.push_back(word);
    } else {
      split.words.push_back(word);
    }
  }
  if (split.words.size() < command->minWords || split.words.size() > command->maxWords) {
    return Fail(kExitUsage, "usage: j6ctl " + name + (command->synopsis.empty() ? "" : " ") +
                                std::string(command->synopsis));
  }
  return (this->*command->run)(split);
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

int Ctl::Status(const Arguments&) {
  if (!Prepare()) return kExitFailed;
  bool complete = true;
  const auto devices = m_system.bus.ListDevices();
  if (devices.empty()) {
    m_out << "keyboard:      not attached\n";
    complete = false;
  } else {
    for (const auto& device : devices) {
      m_out << "keyboard:      attached (" << device.serial << (device.emulated ? ", emulated" : "") << ")\n";
    }
  }
  const bool denied =
      !devices.empty() && usb::CheckKeyboardAccess(m_system.bus) == usb::KeyboardAccess::kDenied;
  if (denied) m_out << "               but this user may not open it\n";
  CUSBDriver driver(m_system.devices);
  const bool driverHost = driver.OpenDevice();
  m_out << "zokeyd:        " << (driverHost ? "running" : "not running") << '\n';
  const bool service = Service() != 0;
  m_out << "J6_Setting:    " << (service ? "running" : "not running") << '\n';
  if (service) m_out << "foreground:    " << PublishedForegroundSource().value_or("not chosen yet") << '\n';
  complete = complete && driverHost && service;

  const int slot = ValidSlot(m_settings->proSettingSel);
  const auto path = Store().ResolveSlot(slot);
  m_out << "profile:       " << slot + 1;
  if (path) m_out << " " << Quoted(FileTitle(*path));
  m_out << '\n';
  m_out << "rate:          " << m_settings->rateSetting << " (stored)";
  uint32_t keyboardRate = 0;
  if (driverHost && driver.ReadReportRate(keyboardRate)) m_out << ", " << keyboardRate << " (keyboard)";
  m_out << '\n';
  m_out << "verify writes: " << (ReadVerifyWrites(m_system.registry) ? "on" : "off") << '\n';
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
  const auto rate = SmallNumber(text);
  if (!rate || !IsReportRateCode(*rate)) {
    return Fail(kExitUsage, "the report rate must be 1, 2 or 8 (given: '" + text + "')");
  }
  if (!Prepare()) return kExitFailed;
  if (const int refused = RefuseDeniedKeyboard(); refused != kExitOk) return refused;
  const WindowHandle service = Service();
  if (service == 0) return Fail(kExitUnavailable, kServiceMissing);
  if (const int code = LockSettings(); code != kExitOk) return code;
  const RegStatus stored = WriteRateSetting(m_system.registry, static_cast<uint32_t>(*rate));
  if (stored == RegStatus::kBusy) return Fail(kExitBusy, kSettingsBusy);
  if (stored != RegStatus::kSuccess) return Fail(kExitFailed, "the rate cannot be stored in the registry");
  // Told while the lock is held: the service stores its own rate with a switch, which must not come
  // between this store and the service learning of it.
  const bool told = TrySendMessage(service, kMsgSetRate, static_cast<uint64_t>(*rate), 0).has_value();
  UnlockSettings();
  if (!told) return Fail(kExitFailed, "the rate is stored, but J6_Setting did not answer");
  m_out << "report rate " << *rate << " stored and sent\n";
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

int Ctl::ProfileList(const Arguments&) {
  if (!Prepare()) return kExitFailed;
  const int current = ValidSlot(m_settings->proSettingSel);
  m_out << " #  name                      switches with         note\n";
  int code = kExitOk;
  for (int slot = 0; slot < kProfileSlotCount; ++slot) {
    auto image = std::make_unique<tagProfileFile>();
    const auto path = ReadSlot(slot, *image);
    if (!path) {
      code = kExitFailed;
      continue;
    }
    std::string name = Utf16ToUtf8(FileTitle(*path));
    std::string program = FileSystemPath(FileNameWithExtension(NameText(image->program)));
    if (program.empty()) program = "-";
    if (image->autoSwitch == 0 && program != "-") program = "(off) " + program;
    char line[512];
    std::snprintf(line, sizeof line, "%2d%c %-25s %-21s %s\n", slot + 1, slot == current ? '*' : ' ',
                  name.c_str(), program.c_str(), Utf16ToUtf8(NameText(image->note)).c_str());
    m_out << line;
  }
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
  const std::string problem = ProfileFileProblem(*bytes, *image);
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
  uint32_t rate = 0;
  if (driver.ReadReportRate(rate)) state->rateCode = static_cast<uint8_t>(rate);
  if (arguments.Has("--positions")) {
    m_out << emulator::DescribeKeyboard(*state);
    return kExitOk;
  }
  for (const tagButtonPos& key : m_layout) {
    const auto position = PositionOfKey(key.code);
    char name[32];
    std::snprintf(name, sizeof name, "%-14s", m_names->NameOf(key.code).c_str());
    m_out << name
          << (position ? emulator::DescribeEntry(*state, ReadKeyEntry(state->keyTable, *position))
                       : "no position")
          << '\n';
  }
  m_out << "report rate code " << static_cast<int>(state->rateCode) << '\n';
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
  std::string error;
  const auto action = ParseAction(arguments.words[1], *m_names, &error);
  if (!action) return Fail(kExitUsage, error);
  if (action->type < TypeDefault || action->type > TypeSingleKey) {
    return Fail(kExitUsage, "the type of a raw action must be 1..9");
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
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::error_code ec;
    const auto bytes = ReadFileStart(file, 64 << 20, ec);
    if (!bytes) return Fail(kExitFailed, file + ": " + ec.message());
    text.assign(bytes->begin(), bytes->end());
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
    m_out << "Keys of the keyboard:";
    for (const std::string& key : m_names->LayoutNames()) m_out << ' ' << key;
    m_out << "\nOther keys a key can send:";
    for (const std::string& key : KeyNames::ExtraNames()) m_out << ' ' << key;
    m_out << "\nAny key by its code: 0x41\n";
    return kExitOk;
  }
  const Command* command = FindCommand(name);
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
