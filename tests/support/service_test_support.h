// Helpers for the service's tests: a keyboard behind a fake control device that answers as the bridge
// driver does, an executable directory of the test's own, and the event loop to wait in (event_loop.h).
#pragma once

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>

#include "core/device_tables.h"
#include "platform/devio/zokey_control_codes.h"
#include "tests/support/doubles/fake_device_io.h"
#include "tests/support/event_loop.h"
#include "tests/support/scratch_dir.h"

namespace j6::testing {

// The keyboard's tables as the driver reaches them. While it is not attached the driver answers every
// request with success and no bytes, as zokey does without a started keyboard.
struct FakeKeyboard {
  bool attached = true;
  KeyTable keyTable = FactoryKeyTable();
  std::map<int, MacroBlock> macros;
  std::map<int, CombinationBlock> combinations;
  int rate = 8;
  std::function<void(uint32_t code)> onRequest;  // runs before each request is answered
  NTSTATUS failWith = STATUS_SUCCESS;  // a failure every request ends with instead, as the driver reports it

  devio::FakeDeviceOpener::Handler Handler() {
    return [this](uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out, uint32_t* bytes) {
      if (onRequest) onRequest(code);
      if (!NT_SUCCESS(failWith)) return failWith;
      if (!attached) return STATUS_SUCCESS;
      switch (code) {
        case IOCTL_ZOKEY_READ_KEYTABLE:
          std::memcpy(out.data(), keyTable.data(), kKeyTableSize);
          *bytes = kKeyTableSize;
          break;
        case IOCTL_ZOKEY_WRITE_KEYTABLE:
          std::memcpy(keyTable.data(), in.data(), kKeyTableSize);
          break;
        case IOCTL_ZOKEY_WRITE_MACRO:
          std::memcpy(macros[in[0]].data(), in.data() + 1, kMacroBlockSize);
          break;
        case IOCTL_ZOKEY_WRITE_COMB:
          std::memcpy(combinations[in[0]].data(), in.data() + 1, kCombinationBlockSize);
          break;
        case IOCTL_ZOKEY_READ_COMB:
          std::memcpy(out.data(), combinations[in[0]].data(), kCombinationBlockSize);
          *bytes = kCombinationBlockSize;
          break;
        case IOCTL_ZOKEY_SET_RATE:
          rate = in[0];
          break;
        default:
          return STATUS_NOT_SUPPORTED;
      }
      return STATUS_SUCCESS;
    };
  }
};

}  // namespace j6::testing
