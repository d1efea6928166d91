#include "driver/wdm/usb_physical_device.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "driver/wdm/irp.h"
#include "driver/wdm/usb.h"
#include "platform/runtime/deadline.h"
#include "platform/runtime/unix_socket.h"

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
  bool shortOk = true;  // a device-to-host stage may end early (USBD_SHORT_TRANSFER_OK)
};

Transfer TransferOf(URB_HEADER* header) {
  Transfer transfer;
  void* buffer = nullptr;
  if (header->Function == URB_FUNCTION_VENDOR_DEVICE) {
    auto* urb = reinterpret_cast<URB_CONTROL_VENDOR_OR_CLASS_REQUEST*>(header);
    transfer.in = (urb->TransferFlags & USBD_TRANSFER_DIRECTION_IN) != 0;
    transfer.shortOk = (urb->TransferFlags & USBD_SHORT_TRANSFER_OK) != 0;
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

void Signal(int eventFd) {
  const uint64_t one = 1;
  while (::write(eventFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

class CUsbPhysicalDevice : public std::enable_shared_from_this<CUsbPhysicalDevice> {
 public:
  explicit CUsbPhysicalDevice(std::shared_ptr<usb::IUsbDevice> device)
      : m_device(std::move(device)),
        m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
        m_worker([this] { Run(); }) {}

  ~CUsbPhysicalDevice() {
    Remove();
    {
      std::lock_guard guard(m_lock);
      m_stopping = true;
    }
    Signal(m_wake.Get());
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
    // A request this thread built to wait for (it gave an event) is carried out during that wait, on this
    // thread, as the bus works while its caller waits: no other thread has to be woken for it, nor to wake
    // the caller again. Everything else goes to the worker. Queued either way even when a cancel got the
    // routine first: that cancel finds it there and completes it.
    const bool ownWait = irp->Thread == KeGetCurrentThread() && irp->UserEvent != nullptr;
    (ownWait ? m_awaited : m_queue).push_back(irp);
    lock.unlock();
    if (ownWait) {
      KeInsertQueueApc(irp->Thread, [self = shared_from_this(), irp] { self->CarryOut(irp); });
    } else {
      Signal(m_wake.Get());
    }
    return STATUS_PENDING;
  }

  // The device is gone: nothing queued, running or left waiting will be carried out.
  void Remove() {
    std::vector<IRP*> owned;
    {
      std::lock_guard guard(m_lock);
      m_removed = true;
      std::vector<IRP*> candidates(m_queue.begin(), m_queue.end());
      candidates.insert(candidates.end(), m_awaited.begin(), m_awaited.end());
      for (const Stalled& stalled : m_stalled) candidates.push_back(stalled.irp);
      if (m_inFlight != nullptr) candidates.push_back(m_inFlight);
      for (IRP* irp : candidates) {
        // A request whose cancel routine already ran is the cancel's to complete.
        if (IoSetCancelRoutine(irp, nullptr) == nullptr) continue;
        owned.push_back(irp);
        Forget(irp);
      }
    }
    for (IRP* irp : owned) CompleteWith(irp, STATUS_DEVICE_NOT_CONNECTED, USBD_STATUS_DEVICE_GONE);
  }

  static CUsbPhysicalDevice& From(DEVICE_OBJECT* device) {
    return ***static_cast<std::shared_ptr<CUsbPhysicalDevice>**>(device->DeviceExtension);
  }

 private:
  // A request whose caller stopped waiting before the bus gave up on it: it stays pending, for its
  // cancel, until the bus's own limit.
  struct Stalled {
    IRP* irp;
    Deadline busLimit;
  };

  static void CancelRoutine(DEVICE_OBJECT* device, IRP* irp) {
    CUsbPhysicalDevice& self = From(device);
    {
      std::lock_guard guard(self.m_lock);
      self.Forget(irp);
    }
    CompleteWith(irp, STATUS_CANCELLED, USBD_STATUS_CANCELED);
  }

  // With m_lock held: the request is taken out of every list. One in flight is abandoned right then, so
  // the transfer's thread cannot have moved on to another transfer that this would end; should the device
  // go on with it regardless, its result is dropped when it arrives.
  void Forget(IRP* irp) {
    std::erase(m_queue, irp);
    std::erase(m_awaited, irp);
    std::erase_if(m_stalled, [irp](const Stalled& stalled) { return stalled.irp == irp; });
    if (m_inFlight == irp) {
      m_inFlight = nullptr;
      m_device->CancelTransfer();
    }
  }

  // On the thread that built irp, during its wait.
  void CarryOut(IRP* irp) {
    std::unique_lock lock(m_lock);
    if (std::find(m_awaited.begin(), m_awaited.end(), irp) == m_awaited.end())
      return;  // cancelled or removed
    std::erase(m_awaited, irp);
    if (m_inFlight != nullptr) {
      // The pipe is busy: the worker takes it in turn.
      m_queue.push_back(irp);
      Signal(m_wake.Get());
      return;
    }
    m_inFlight = irp;
    Transfer transfer = TransferOf(UrbOf(irp));
    lock.unlock();

    const Deadline busLimit = Deadline::After(kUsbControlTimeout);
    const int result = m_device->ControlTransfer(transfer.setup, transfer.data.data(),
                                                 busLimit.Earlier(KeCurrentWaitDeadline()));

    lock.lock();
    if (m_inFlight != irp) return;  // cancelled or failed by a removal meanwhile
    m_inFlight = nullptr;
    if (!m_queue.empty()) Signal(m_wake.Get());
    if (result == usb::kUsbErrorTimeout && !busLimit.Passed()) {
      m_stalled.push_back({irp, busLimit});
      Signal(m_wake.Get());
      return;
    }
    // Taken back under the lock: a cancel that got the routine first completes the request only once it
    // has the lock, and its builder frees it right then, so the request must not be touched after that.
    const bool ours = IoSetCancelRoutine(irp, nullptr) != nullptr;
    lock.unlock();
    if (ours) Finish(irp, transfer, result);
  }

  void Run() {
    std::unique_lock lock(m_lock);
    while (!m_stopping) {
      ExpireStalled(lock);
      if (!m_queue.empty() && m_inFlight == nullptr) {
        RunFront(lock);
        continue;
      }
      Deadline next = Deadline::Never();
      for (const Stalled& stalled : m_stalled) next = next.Earlier(stalled.busLimit);
      lock.unlock();
      pollfd wake{m_wake.Get(), POLLIN, 0};
      ProcessClock().Poll({&wake, 1}, next);
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t drained = ::read(m_wake.Get(), &count, sizeof count);
      lock.lock();
    }
  }

  void RunFront(std::unique_lock<std::mutex>& lock) {
    IRP* irp = m_queue.front();
    m_queue.pop_front();
    m_inFlight = irp;
    Transfer transfer = TransferOf(UrbOf(irp));
    lock.unlock();

    const int result =
        m_device->ControlTransfer(transfer.setup, transfer.data.data(), Deadline::After(kUsbControlTimeout));

    lock.lock();
    if (m_inFlight != irp) return;  // cancelled or failed by a removal meanwhile
    m_inFlight = nullptr;
    const bool ours = IoSetCancelRoutine(irp, nullptr) != nullptr;
    lock.unlock();
    if (ours) Finish(irp, transfer, result);
    lock.lock();
  }

  // Stalled requests whose bus limit has passed end as a transfer that timed out.
  void ExpireStalled(std::unique_lock<std::mutex>& lock) {
    std::vector<IRP*> expired;
    for (auto it = m_stalled.begin(); it != m_stalled.end();) {
      if (it->busLimit.Passed() && IoSetCancelRoutine(it->irp, nullptr) != nullptr) {
        expired.push_back(it->irp);
        it = m_stalled.erase(it);
      } else {
        ++it;
      }
    }
    if (expired.empty()) return;
    lock.unlock();
    for (IRP* irp : expired) CompleteWith(irp, STATUS_IO_TIMEOUT, USBD_STATUS_TIMEOUT);
    lock.lock();
  }

  static void Finish(IRP* irp, const Transfer& transfer, int result) {
    URB_HEADER* header = UrbOf(irp);
    const uint32_t moved =
        result > 0 ? std::min<uint32_t>(static_cast<uint32_t>(result), transfer.setup.length) : 0;
    // A read that came back short is an error unless the URB allows it: the caller asked for a whole
    // table, and the rest of its buffer holds nothing the device sent.
    if (result >= 0 && transfer.in && !transfer.shortOk && moved < transfer.setup.length) {
      SetTransferred(header, 0);
      CompleteWith(irp, STATUS_UNSUCCESSFUL, USBD_STATUS_DATA_UNDERRUN);
      return;
    }
    const Outcome outcome = OutcomeOf(result);
    if (transfer.in && moved > 0) std::memcpy(TransferBufferOf(header), transfer.data.data(), moved);
    SetTransferred(header, moved);
    CompleteWith(irp, outcome.status, outcome.usbdStatus);
  }

  std::shared_ptr<usb::IUsbDevice> m_device;
  std::mutex m_lock;
  std::deque<IRP*> m_queue;    // for the worker
  std::deque<IRP*> m_awaited;  // for their builders' waits
  std::vector<Stalled> m_stalled;
  IRP* m_inFlight = nullptr;
  bool m_removed = false;
  bool m_stopping = false;
  UniqueFd m_wake;       // an event descriptor that wakes the worker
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
  return CUsbPhysicalDevice::From(device).Submit(irp);
}

NTSTATUS DispatchPnp(DEVICE_OBJECT* device, IRP* irp) {
  switch (IoGetCurrentIrpStackLocation(irp)->MinorFunction) {
    case IRP_MN_START_DEVICE:
      return Complete(irp, STATUS_SUCCESS);
    case IRP_MN_REMOVE_DEVICE:
      CUsbPhysicalDevice::From(device).Remove();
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
  using Holder = std::shared_ptr<CUsbPhysicalDevice>;
  const NTSTATUS status =
      IoCreateDevice(BusDriver(), sizeof(Holder*), "", FILE_DEVICE_UNKNOWN, 0, false, &pdo);
  if (!NT_SUCCESS(status)) return status;
  // Shared with the work a caller's wait carries out, which may still be running when the device goes.
  *static_cast<Holder**>(pdo->DeviceExtension) =
      new Holder(std::make_shared<CUsbPhysicalDevice>(std::move(device)));
  pdo->Flags = DO_POWER_PAGABLE;
  *physicalDevice = pdo;
  return STATUS_SUCCESS;
}

void DeleteUsbPhysicalDevice(DEVICE_OBJECT* physicalDevice) {
  auto* holder = *static_cast<std::shared_ptr<CUsbPhysicalDevice>**>(physicalDevice->DeviceExtension);
  (*holder)->Remove();
  delete holder;
  IoDeleteDevice(physicalDevice);
}

}  // namespace j6::wdm
