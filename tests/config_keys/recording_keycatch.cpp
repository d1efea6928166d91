// A stand-in for KeyCatch.so that writes down every call made to it, for the tests of the program's
// side. Built twice: with all four hook exports, and with only some of them.
#include <cstdint>
#include <string>

namespace {
std::string g_calls;
}

extern "C" {

const char* recorded_calls() {
  return g_calls.c_str();
}

void forget_calls() {
  g_calls.clear();
}

int SetHookStatus(int32_t status) {
  g_calls += "SetHookStatus(" + std::to_string(status) + ") ";
  return 1;
}

int removehook() {
  g_calls += "removehook() ";
  return 1;
}

#ifndef J6_RECORDING_KEYCATCH_PARTIAL
int installhook(int32_t mode) {
  g_calls += "installhook(" + std::to_string(mode) + ") ";
  return 1;
}

int setwindowhwnd(uint64_t window) {
  g_calls += "setwindowhwnd(" + std::to_string(window) + ") ";
  return 1;
}
#endif
}
