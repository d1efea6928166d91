#include <thread>

#include "emulator/keyboard_flash.h"
#include "platform/registry/sqlite_registry.h"
#include "service/task_messages.h"
#include "tests/support/rig.h"

namespace j6::test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

}  // namespace

ServiceRig::ServiceRig(const std::string& name, std::string serial)
    : m_name(name), m_serial(std::move(serial)) {
  const fs::path dir = Sandbox() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* file : {"language.xml", "ButtonPos.xml", "J6_Setting"}) {
    fs::copy_file(BinDir() / file, dir / file, fs::copy_options::overwrite_existing);
  }
  m_exeDir = dir.string() + "/";
  m_statePath = dir / "keyboard.state";
  fs::remove(SqliteRegistry::UserHivePath());
}

ServiceRig::~ServiceRig() {
  m_service.reset();
  m_driverHost.reset();
  m_keyboard.reset();
}

Child& ServiceRig::StartKeyboard(std::vector<std::string> extra) {
  m_keyboard.reset();
  std::vector<std::string> arguments = {"--serial", m_serial, "--state", m_statePath.string()};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  m_keyboard =
      std::make_unique<Child>(BinDir() / "j6-keyboard", arguments, Sandbox() / (m_name + "-keyboard.log"));
  return *m_keyboard;
}

Child& ServiceRig::StartDriverHost() {
  m_driverHost.reset();
  m_driverHost = std::make_unique<Child>(BinDir() / "zokeyd", std::vector<std::string>{"--emulated-only"},
                                         Sandbox() / (m_name + "-zokeyd.log"));
  return *m_driverHost;
}

Child& ServiceRig::StartService(std::vector<std::string> environment) {
  m_service.reset();
  m_service = std::make_unique<Child>(m_exeDir + "J6_Setting", std::vector<std::string>{},
                                      Sandbox() / (m_name + "-service.log"), std::move(environment));
  return *m_service;
}

bool ServiceRig::StartAll(std::chrono::seconds limit) {
  if (!m_keyboard || !m_keyboard->Running()) StartKeyboard();
  if (!m_driverHost || !m_driverHost->Running()) StartDriverHost();
  if (!m_service || !m_service->Running()) StartService();
  return AwaitServiceLinked(limit);
}

bool ServiceRig::AwaitServiceLinked(std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  const WindowHandle window = ServiceWindow(limit);
  if (window == 0) return false;
  while (Clock::now() < end) {
    const uint8_t original = KeyboardState().rateCode;
    const uint8_t probe = original == 2 ? 1 : 2;
    if (TrySendMessage(window, kMsgSetRate, probe, 0) && KeyboardState().rateCode == probe) {
      return TrySendMessage(window, kMsgSetRate, original == 0 ? 8 : original, 0).has_value();
    }
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

WindowHandle ServiceRig::ServiceWindow(std::chrono::seconds limit) const {
  for (const auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(20ms)) {
    const WindowHandle window = FindWindow(kTaskWindowTitle);
    // Only the service this rig started; one of another test cannot be running in this sandbox anyway.
    if (window != 0 && m_service && WindowProcessId(window) == m_service->Pid()) return window;
  }
  return 0;
}

std::string ServiceRig::Logs() const {
  std::string logs;
  for (const auto& [name, child] :
       {std::pair{"j6-keyboard", m_keyboard.get()}, std::pair{"zokeyd", m_driverHost.get()},
        std::pair{"J6_Setting", m_service.get()}}) {
    if (child != nullptr) logs += std::string("--- ") + name + ":\n" + child->Log();
  }
  return logs;
}

emulator::KeyboardState ServiceRig::KeyboardState() const {
  return emulator::KeyboardFlash(m_statePath).Load().state;
}

}  // namespace j6::test
