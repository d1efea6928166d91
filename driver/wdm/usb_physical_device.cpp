#include "driver/wdm/usb_physical_device.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "driver/wdm/irp.h"
#include "driver/wdm/usb.h"

namespace j6::wdm {
namespace {

struct Outcome {
  NTSTATUS status;
  USBD_STATUS usbdStatus;
};

// How the USB stack reports what happened on the bus.
Outcome OutcomeOf(int result) {
  if (result >= 0) return {STATUS_SUCCESS, USBD_STATUS_SUCCESS};
  switch (result) {
    case usb::kUsbErrorPipe:
      return {STATUS_UNSUCCESSFUL, USBD_STATUS_STALL_PID};
    case usb::kUsbErrorNoDevice:
      return {STATUS_DEVICE_NOT_CONNECTED, USBD_STATUS_DEVICE_GONE};
    case usb::kUsbErrorTimeout:
      return {STATUS_IO_TIMEOUT, USBD_STATUS_TIMEOUT};
    default:
      return {STATUS_UNSUCCESSFUL, USBD_STATUS_DEV_NOT_RESPONDING};
  }
}

URB_HEADER* UrbOf(IRP* irp) {
  return static_cast<URB_HEADER*>(IoGetCurrentIrpStackLocation(irp)->Parameters.Others.Argument1);
}

// The setup packet and data stage a URB asks for, copied out so the transfer never touches the
// caller's memory after a cancel has handed it back.
struct Transfer {
  usb::ControlSetup setup;
  std::vector<uint8_t> data;
  bool in = false;
};

Transfer TransferOf(URB_HEADER* header) {
  Transfer transfer;
  void* buffer = nullptr;
  if (header->Function == URB_FUNCTION_VENDOR_DEVICE) {
    auto* urb = reinterpret_cast<URB_CONTROL_VENDOR_OR_CLASS_REQUEST*>(header);
    transfer.in = (urb->TransferFlags & USBD_TRANSFER_DIRECTION_IN) != 0;
    transfer.setup.requestType = static_cast<uint8_t>((transfer.in ? usb::kDirIn : 0) | usb::kTypeVendor |
                                                      usb::kRecipientDevice | urb->RequestTypeReservedBits);
    transfer.setup.request = urb->Request;
    transfer.setup.value = urb->Value;
    transfer.setup.index = urb->Index;
    transfer.setup.length = static_cast<uint16_t>(urb->TransferBufferLength);
    buffer = urb->TransferBuffer;
  } else {
    auto* urb = reinterpret_cast<URB_CONTROL_DESCRIPTOR_REQUEST*>(header);
    constexpr uint8_t kGetDescriptor = 6;
    transfer.in = true;
    transfer.setup.requestType = usb::kDirIn | usb::kTypeStandard | usb::kRecipientDevice;
    transfer.setup.request = kGetDescriptor;
    transfer.setup.value = static_cast<uint16_t>(urb->DescriptorType << 8 | urb->Index);
    transfer.setup.index = urb->LanguageId;
    transfer.setup.length = static_cast<uint16_t>(urb->TransferBufferLength);
    buffer = urb->TransferBuffer;
  }
  transfer.data.resize(transfer.setup.length);
  if (!transfer.in && transfer.setup.length > 0) {
    std::memcpy(transfer.data.data(), buffer, transfer.setup.length);
  }
  return transfer;
}

// A URB the stack can carry out; anything else is refused before it is queued.
NTSTATUS CheckUrb(URB_HEADER* header) {
  if (header == nullptr) return STATUS_INVALID_PARAMETER;
  uint32_t length = 0;
  const void* buffer = nullptr;
  if (header->Function == URB_FUNCTION_VENDOR_DEVICE &&
      header->Length == sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST)) {
    auto* urb = reinterpret_cast<URB_CONTROL_VENDOR_OR_CLASS_REQUEST*>(header);
    length = urb->TransferBufferLength;
    buffer = urb->TransferBuffer;
  } else if (header->Function == URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE &&
             header->Length == sizeof(URB_CONTROL_DESCRIPTOR_REQUEST)) {
    auto* urb = reinterpret_cast<URB_CONTROL_DESCRIPTOR_REQUEST*>(header);
    length = urb->TransferBufferLength;
    buffer = urb->TransferBuffer;
  } else {
    header->Status = USBD_STATUS_INVALID_URB_FUNCTION;
    return STATUS_INVALID_PARAMETER;
  }
  if (length > 0xFFFF || (length > 0 && buffer == nullptr)) {
    header->Status = USBD_STATUS_INVALID_PARAMETER;
    return STATUS_INVALID_PARAMETER;
  }
  return STATUS_SUCCESS;
}

void SetTransferred(URB_HEADER* header, uint32_t length) {
  if (header->Function == URB_FUNCTION_VENDOR_DEVICE) {
    reinterpret_cast<URB_CONTROL_VENDOR_OR_CLASS_REQUEST*>(header)->TransferBufferLength = length;
  } else {
    reinterpret_cast<URB_CONTROL_DESCRIPTOR_REQUEST*>(header)->TransferBufferLength = length;
  }
}

void* TransferBufferOf(URB_HEADER* header) {
  if (header->Function == URB_FUNCTION_VENDOR_DEVICE) {
    return reinterpret_cast<URB_CONTROL_VENDOR_OR_CLASS_REQUEST*>(header)->TransferBuffer;
  }
  return reinterpret_cast<URB_CONTROL_DESCRIPTOR_REQUEST*>(header)->TransferBuffer;
}

void CompleteWith(IRP* irp, NTSTATUS status, USBD_STATUS usbdStatus) {
  if (URB_HEADER* header = UrbOf(irp); header != nullptr) header->Status = usbdStatus;
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = 0;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
}

class CUsbPhysicalDevice {
 public:
  explicit CUsbPhysicalDevice(std::shared_ptr<usb::IUsbDevice> device)
      : m_device(std::move(device)), m_worker([this] { Run(); }) {}

  ~CUsbPhysicalDevice() {
    Remove();
    {
      std::lock_guard guard(m_lock);
      m_stopping = true;
    }
    m_wake.notify_all();
    m_worker.join();
  }

  CUsbPhysicalDevice(const CUsbPhysicalDevice&) = delete;
  CUsbPhysicalDevice& operator=(const CUsbPhysicalDevice&) = delete;

  NTSTATUS Submit(IRP* irp) {
    IoMarkIrpPending(irp);
    std::unique_lock lock(m_lock);
    if (m_removed) {
      lock.unlock();
      CompleteWith(irp, STATUS_DEVICE_NOT_CONNECTED, USBD_STATUS_DEVICE_GONE);
      return STATUS_PENDING;
    }
    IoSetCancelRoutine(irp, &CUsbPhysicalDevice::CancelRoutine);
    if (irp->Cancel && IoSetCancelRoutine(irp, nullptr) != nullptr) {
      lock.unlock();
      CompleteWith(irp, STATUS_CANCELLED, USBD_STATUS_CANCELED);
      return STATUS_PENDING;
    }
    // Queued even when a cancel got the routine first: that cancel finds it here and completes it.
    m_queue.push_back(irp);
    lock.unlock();
    m_wake.notify_all();
    return STATUS_PENDING;
  }

  // The device is gone: nothing queued or running will be carried out.
  void Remove() {
    std::vector<IRP*> owned;
    {
      std::lock_guard guard(m_lock);
      m_removed = true;
      std::vector<IRP*> candidates(m_queue.begin(), m_queue.end());
      if (m_inFlight != nullptr) candidates.push_back(m_inFlight);
      for (IRP* irp : candidates) {
        // A request whose cancel routine already ran is the cancel's to complete.
        if (IoSetCancelRoutine(irp, nullptr) == nullptr) continue;
        owned.push_back(irp);
        std::erase(m_queue, irp);
        if (m_inFlight == irp) AbandonInFlight();
      }
    }
    for (IRP* irp : owned) CompleteWith(irp, STATUS_DEVICE_NOT_CONNECTED, USBD_STATUS_DEVICE_GONE);
  }

  static CUsbPhysicalDevice* From(DEVICE_OBJECT* device) {
    return *static_cast<CUsbPhysicalDevice**>(device->DeviceExtension);
  }

 private:
  static void CancelRoutine(DEVICE_OBJECT* device, IRP* irp) {
    CUsbPhysicalDevice* self = From(device);
    {
      std::lock_guard guard(self->m_lock);
      std::erase(self->m_queue, irp);
      if (self->m_inFlight == irp) self->AbandonInFlight();
    }
    CompleteWith(irp, STATUS_CANCELLED, USBD_STATUS_CANCELED);
  }

  // Called with m_lock held, so the worker cannot have moved on to another transfer that the cancel
  // would then end. The request is completed at once; should the device go on with the transfer
  // regardless, its result is dropped when it arrives.
  void AbandonInFlight() {
    m_inFlight = nullptr;
    m_device->CancelTransfer();
  }

  void Run() {
    std::unique_lock lock(m_lock);
    for (;;) {
      m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
      if (m_queue.empty()) return;
      IRP* irp = m_queue.front();
      m_queue.pop_front();
      m_inFlight = irp;
      Transfer transfer = TransferOf(UrbOf(irp));
      lock.unlock();

      const int result = m_device->ControlTransfer(transfer.setup, transfer.data.data(), kUsbControlTimeout);

      lock.lock();
      if (m_inFlight != irp) continue;  // cancelled or failed by a removal meanwhile
      m_inFlight = nullptr;
      // Taken back under the lock: a cancel that got the routine first completes the request only once it
      // has the lock, and its builder frees it right then, so the request must not be touched after that.
      const bool ours = IoSetCancelRoutine(irp, nullptr) != nullptr;
      lock.unlock();
      if (ours) Finish(irp, transfer, result);
      lock.lock();
    }
  }

  static void Finish(IRP* irp, const Transfer& transfer, int result) {
    URB_HEADER* header = UrbOf(irp);
    const Outcome outcome = OutcomeOf(result);
    const uint32_t moved =
        result > 0 ? std::min<uint32_t>(static_cast<uint32_t>(result), transfer.setup.length) : 0;
    if (transfer.in && moved > 0) std::memcpy(TransferBufferOf(header), transfer.data.data(), moved);
    SetTransferred(header, moved);
    CompleteWith(irp, outcome.status, outcome.usbdStatus);
  }

  std::shared_ptr<usb::IUsbDevice> m_device;
  std::mutex m_lock;
  std::condition_variable m_wake;
  std::deque<IRP*> m_queue;
  IRP* m_inFlight = nullptr;
  bool m_removed = false;
  bool m_stopping = false;
  std::thread m_worker;  // last: it starts running once everything above exists
};

NTSTATUS Complete(IRP* irp, NTSTATUS status) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = 0;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

NTSTATUS DispatchInternalDeviceControl(DEVICE_OBJECT* device, IRP* irp) {
  IO_STACK_LOCATION* location = IoGetCurrentIrpStackLocation(irp);
  if (location->Parameters.DeviceIoControl.IoControlCode != IOCTL_INTERNAL_USB_SUBMIT_URB) {
    return Complete(irp, STATUS_NOT_SUPPORTED);
  }
  if (const NTSTATUS status = CheckUrb(UrbOf(irp)); !NT_SUCCESS(status)) return Complete(irp, status);
  return CUsbPhysicalDevice::From(device)->Submit(irp);
}

NTSTATUS DispatchPnp(DEVICE_OBJECT* device, IRP* irp) {
  switch (IoGetCurrentIrpStackLocation(irp)->MinorFunction) {
    case IRP_MN_START_DEVICE:
      return Complete(irp, STATUS_SUCCESS);
    case IRP_MN_REMOVE_DEVICE:
      CUsbPhysicalDevice::From(device)->Remove();
      return Complete(irp, STATUS_SUCCESS);
    default:
      // The bottom of a stack leaves requests it does not handle as the PnP manager set them up.
      return Complete(irp, irp->IoStatus.Status);
  }
}

NTSTATUS DispatchPower(DEVICE_OBJECT* /*device*/, IRP* irp) {
  PoStartNextPowerIrp(irp);
  const uint8_t minor = IoGetCurrentIrpStackLocation(irp)->MinorFunction;
  if (minor == IRP_MN_SET_POWER || minor == IRP_MN_QUERY_POWER) return Complete(irp, STATUS_SUCCESS);
  return Complete(irp, irp->IoStatus.Status);
}

NTSTATUS DispatchOpenClose(DEVICE_OBJECT* /*device*/, IRP* irp) {
  return Complete(irp, STATUS_SUCCESS);
}

NTSTATUS BusDriverEntry(DRIVER_OBJECT* driver, std::string_view /*registryPath*/) {
  driver->MajorFunction[IRP_MJ_CREATE] = &DispatchOpenClose;
  driver->MajorFunction[IRP_MJ_CLOSE] = &DispatchOpenClose;
  driver->MajorFunction[IRP_MJ_CLEANUP] = &DispatchOpenClose;
  driver->MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = &DispatchInternalDeviceControl;
  driver->MajorFunction[IRP_MJ_PNP] = &DispatchPnp;
  driver->MajorFunction[IRP_MJ_POWER] = &DispatchPower;
  return STATUS_SUCCESS;
}

DRIVER_OBJECT* BusDriver() {
  static DRIVER_OBJECT* driver = [] {
    DRIVER_OBJECT* created = nullptr;
    IoCreateDriver("\\Driver\\usbbus", &BusDriverEntry, &created);
    return created;
  }();
  return driver;
}

}  // namespace

NTSTATUS CreateUsbPhysicalDevice(std::shared_ptr<usb::IUsbDevice> device, DEVICE_OBJECT** physicalDevice) {
  DEVICE_OBJECT* pdo = nullptr;
  const NTSTATUS status =
      IoCreateDevice(BusDriver(), sizeof(CUsbPhysicalDevice*), "", FILE_DEVICE_UNKNOWN, 0, false, &pdo);
  if (!NT_SUCCESS(status)) return status;
  *static_cast<CUsbPhysicalDevice**>(pdo->DeviceExtension) = new CUsbPhysicalDevice(std::move(device));
  pdo->Flags = DO_POWER_PAGABLE;
  *physicalDevice = pdo;
  return STATUS_SUCCESS;
}

void DeleteUsbPhysicalDevice(DEVICE_OBJECT* physicalDevice) {
  delete CUsbPhysicalDevice::From(physicalDevice);
  IoDeleteDevice(physicalDevice);
}

}  // namespace j6::wdm
