// The keyboard as a real USB device, for tests of the libusb path (target j6_umockdev_keyboard): umockdev
// gives the test a fake sysfs and device nodes, and every usbdevfs request that libusb makes on such a
// node, in this process or in a program the test started, arrives here and is answered by the emulator's
// device logic.
//
//   UmockdevBed       one umockdev test bed; it must exist before anything in the process (or in a program
//                     started from it) initialises libusb, and outlive every libusb user.
//   UmockdevKeyboard  one 04D9:A059 keyboard on that bed: plugged in, unplugged, replugged, and told to
//                     stall, hang, answer short or deny access to its device node.
//
// The process must run with umockdev's preload library (UmockdevTestMain re-executes the test program
// with it); programs under test get it through PreloadEnvironment().
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "emulator/keyboard_state.h"

namespace j6::test {

// Why the tests of this program cannot run here (umockdev is not installed), or empty when they can.
const std::string& UmockdevMissing();
// "LD_PRELOAD=..." for a program under test: the sanitizer runtime first when this process has one, then
// umockdev's preload library.
std::string PreloadEnvironment();

class UmockdevBed {
 public:
  UmockdevBed();
  ~UmockdevBed();
  UmockdevBed(const UmockdevBed&) = delete;
  UmockdevBed& operator=(const UmockdevBed&) = delete;

  struct Impl;
  Impl& Get() { return *m_impl; }
  // The folder standing in for the root file system ($UMOCKDEV_DIR).
  std::string RootDir() const;

 private:
  std::unique_ptr<Impl> m_impl;
};

class UmockdevKeyboard {
 public:
  // port: the port on bus 1 ("2" gives sysfs name 1-2); the device number counts up with every plug, as
  // the kernel numbers a device anew each time it is plugged in.
  UmockdevKeyboard(UmockdevBed& bed, std::string serial, std::string port = "1",
                   emulator::KeyboardState state = emulator::FactoryState());
  ~UmockdevKeyboard();
  UmockdevKeyboard(const UmockdevKeyboard&) = delete;
  UmockdevKeyboard& operator=(const UmockdevKeyboard&) = delete;

  void Plug();
  // Requests still pending fail as on a device that went, and later ones find no device.
  void Unplug();
  bool Plugged() const;
  // Sends a udev "change" event for the device, as udev does when a rule or the seat changes its node.
  void AnnounceChange();
  // The device node opens for whoever udev's rule lets in; denied, it opens for nobody but a process
  // that overrides file permissions (see Child's withoutFileAccessOverride).
  void DenyAccess(bool denied);

  // What the next requests meet: a stall, no answer at all (until cancelled or timed out), or an
  // answer cut short by this many bytes. Each applies to requests from then on until changed.
  void SetStall(bool stall);
  void SetHang(bool hang);
  void SetShortBy(int bytes);

  // Submitting a request does not return (in the program that submits it) until ReleaseSubmit: the
  // moment between a transfer's submission and its being under way, held open. The device answers
  // nothing else meanwhile.
  void HoldSubmit(bool hold);
  bool SubmitHeld() const;
  void ReleaseSubmit();

  // Control requests that reached the device since it was made (counted when submitted).
  int Requests() const;
  // Requests submitted and not finished yet (hanging ones).
  int Pending() const;
  emulator::KeyboardState State() const;
  std::string DevNode() const;  // "/dev/bus/usb/001/NNN"
  std::string SysPath() const;  // "/sys/devices/.../1-<port>"

  struct Impl;

 private:
  std::unique_ptr<Impl> m_impl;
};

}  // namespace j6::test
