// A scriptable device for zokey to attach to, standing in for the USB stack below the filter: it records
// every request that reaches it and answers URBs, start and power requests as the test tells it to.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "driver/wdm/wdm.h"

namespace j6::test {

struct RecordedUrb {
  uint16_t length = 0;
  uint16_t function = 0;
  uint32_t transferFlags = 0;
  uint32_t transferBufferLength = 0;
  bool bufferPresent = false;
  bool mdlPresent = false;
  bool linkPresent = false;
  uint8_t reservedBits = 0;
  uint8_t request = 0;
  uint16_t value = 0;
  uint16_t index = 0;
  uint8_t descriptorType = 0;
  uint8_t descriptorIndex = 0;
  uint16_t languageId = 0;
  std::vector<uint8_t> data;  // what a host-to-device transfer carried
};

class FakeLowerDevice {
 public:
  enum class Mode {
    kComplete,  // complete in the dispatch routine
    kPend,      // hold the request until CompletePending or a cancel
  };

  FakeLowerDevice();
  ~FakeLowerDevice();
  FakeLowerDevice(const FakeLowerDevice&) = delete;
  FakeLowerDevice& operator=(const FakeLowerDevice&) = delete;

  wdm::DEVICE_OBJECT* Device() const { return m_device; }

  // URBs: device-to-host transfers get bytes 0xA0, 0xA1, ... unless SetReadData says otherwise.
  void SetUrbMode(Mode mode, NTSTATUS status = STATUS_SUCCESS);
  void SetReadData(std::vector<uint8_t> data);
  // Start requests.
  void SetStartMode(Mode mode, NTSTATUS status = STATUS_SUCCESS);
  // Power requests.
  void SetPowerMode(Mode mode);
  // Makes every other request (create, read, ...) stay inside the dispatch routine until released.
  void BlockDispatch(bool block);
  void WaitUntilBlocked();

  // Completes the held request from another thread, the way a bus driver completes from its own.
  void CompletePendingFromThread(NTSTATUS status);
  bool HasPending();
  // Waits until a request is being held.
  void WaitForPending();

  static NTSTATUS Dispatch(wdm::DEVICE_OBJECT* device, wdm::IRP* irp);

  std::vector<RecordedUrb> Urbs();
  std::vector<uint8_t> Majors();  // major function of every request, in order
  std::vector<uint8_t> PnpMinors();
  int Cancels();

 private:
  static void Cancel(wdm::DEVICE_OBJECT* device, wdm::IRP* irp);
  NTSTATUS HandleUrb(wdm::IRP* irp);
  NTSTATUS HandlePnp(wdm::IRP* irp);
  NTSTATUS HandlePower(wdm::IRP* irp);
  NTSTATUS HandleOther(wdm::IRP* irp);
  NTSTATUS Hold(wdm::IRP* irp);
  void FillRead(wdm::IRP* irp);

  wdm::DEVICE_OBJECT* m_device = nullptr;
  std::mutex m_lock;
  std::condition_variable m_changed;
  Mode m_urbMode = Mode::kComplete;
  NTSTATUS m_urbStatus = STATUS_SUCCESS;
  Mode m_startMode = Mode::kComplete;
  NTSTATUS m_startStatus = STATUS_SUCCESS;
  Mode m_powerMode = Mode::kComplete;
  std::vector<uint8_t> m_readData;
  bool m_block = false;
  bool m_blocked = false;
  wdm::IRP* m_pending = nullptr;
  std::vector<RecordedUrb> m_urbs;
  std::vector<uint8_t> m_majors;
  std::vector<uint8_t> m_pnpMinors;
  int m_cancels = 0;
};

}  // namespace j6::test
