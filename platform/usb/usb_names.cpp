// Interface names of a keyboard, spelled as Windows spells them, so the identity test of the callers stays
// a plain substring test.
#include <algorithm>
#include <cctype>

#include "platform/usb/usb_bus.h"

namespace j6::usb {

std::string UsbInterfaceName(std::string_view serial) {
  std::string name = "\\\\?\\USB#";
  name += kKeyboardIdentity;
  name += '#';
  name += serial;
  name += '#';
  name += kUsbDeviceInterfaceClass;
  return name;
}

std::string HidInterfaceName(std::string_view serial) {
  std::string name = "\\\\?\\HID#";
  name += kKeyboardIdentity;
  name += '#';
  name += serial;
  return name;
}

namespace {
char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}
}  // namespace

bool HasKeyboardIdentity(std::string_view name) {
  const auto hit = std::search(name.begin(), name.end(), kKeyboardIdentity.begin(), kKeyboardIdentity.end(),
                               [](char a, char b) { return Lower(a) == Lower(b); });
  return hit != name.end();
}

bool IsValidSerial(std::string_view serial) {
  if (serial.empty() || serial.size() > 64) return false;
  return std::all_of(serial.begin(), serial.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_' || c == '-';
  });
}

UsbDeviceInfo MakeDeviceInfo(std::string_view serial, bool emulated) {
  UsbDeviceInfo info;
  info.serial = std::string(serial);
  info.usbInterfaceName = UsbInterfaceName(serial);
  info.hidInterfaceName = HidInterfaceName(serial);
  info.emulated = emulated;
  return info;
}

bool NamesDevice(const UsbDeviceInfo& info, std::string_view interfaceName) {
  auto equal = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
  };
  return equal(info.usbInterfaceName, interfaceName) || equal(info.hidInterfaceName, interfaceName);
}

}  // namespace j6::usb
