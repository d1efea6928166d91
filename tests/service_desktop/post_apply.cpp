// j6-post-apply: asks the service of this user's session for a full apply with its progress window, as
// the configuration's Apply does. For tests that run the service as another user: the bus answers only
// its own user. Exit status 0 once posted, 1 when no service appeared within 30 s.
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/win/program_messages.h"
#include "platform/win/window_messages.h"
#include "service/task_messages.h"

int main() {
  using namespace std::chrono_literals;
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < end) {
    const j6::WindowHandle service = j6::FindWindow(j6::kTaskWindowTitle);
    if (service != 0) return j6::PostMessage(service, j6::kMsgApplySettings, 0, 0) ? 0 : 1;
    std::this_thread::sleep_for(20ms);
  }
  std::fprintf(stderr, "j6-post-apply: no service\n");
  return 1;
}
