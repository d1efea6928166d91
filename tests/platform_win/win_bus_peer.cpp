// A second process for the window-message tests: one window titled argv[1], whose handler does what
// each test message asks. Files in the folder argv[2] let the test see when a handler has run.
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/win/message_window.h"
#include "platform/win/window_messages.h"

namespace {

bool Exists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

void Touch(const std::string& path) {
  std::ofstream(path) << "done";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  QCoreApplication app(argc, argv);
  const std::string title = argv[1];
  const std::string dir = argv[2];
  int64_t crossResult = -1;

  j6::MessageWindow window(std::u16string(title.begin(), title.end()),
                           [&](uint32_t msg, uint64_t wParam, int64_t lParam) -> int64_t {
                             using namespace std::chrono_literals;
                             switch (msg) {
                               case 0x700:  // end
                                 QCoreApplication::quit();
                                 return 0;
                               case 0x701:  // slow handler, then a mark
                                 std::this_thread::sleep_for(200ms);
                                 Touch(dir + "/slow-done");
                                 return 42 + lParam;
                               case 0x702:  // blocks the thread until the test releases it
                                 Touch(dir + "/blocking");
                                 for (int i = 0; i < 2000 && !Exists(dir + "/release"); ++i) {
                                   std::this_thread::sleep_for(10ms);
                                 }
                                 Touch(dir + "/released");
                                 return 0;
                               case 0x703:  // asks the sender back while the sender waits
                                 return j6::SendMessage(wParam, 0x704, 0, lParam) + 1;
                               case 0x706:  // sends to the test while the test sends here
                                 Touch(dir + "/crossing");
                                 std::this_thread::sleep_for(100ms);
                                 crossResult = j6::SendMessage(wParam, 0x707, 0, 0);
                                 return 0;
                               case 0x708:
                                 return 8;
                               case 0x709:
                                 return crossResult;
                               case 0x70A:  // posts lParam back
                                 return j6::PostMessage(wParam, 0x70B, 0, lParam) ? 1 : 0;
                               default:
                                 return -1;
                             }
                           });
  return QCoreApplication::exec();
}
