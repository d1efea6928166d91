#include "tests/driver/fake_lower_device.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace j6::test {

using namespace wdm;

namespace {

NTSTATUS FakeDriverEntry(DRIVER_OBJECT* driver, std::string_view /*registryPath*/) {
  for (auto& dispatch : driver->MajorFunction) dispatch = &FakeLowerDevice::Dispatch;
  return STATUS_SUCCESS;
}

DRIVER_OBJECT* FakeDriver() {
  static DRIVER_OBJECT* driver = [] {
    DRIVER_OBJECT* created = nullptr;
    IoCreateDriver("\\Driver\\fakeusb", &FakeDriverEntry, &created);
    return created;
  }();
  return driver;
}

FakeLowerDevice* Self(DEVICE_OBJECT* device) {
  return *static_cast<FakeLowerDevice**>(device->DeviceExtension);
}

RecordedUrb Record(URB_HEADER* header) {
  RecordedUrb record;
  record.length = header->Length;
  record.function = header->Function;
  if (header->Function == URB_FUNCTION_VENDOR_DEVICE) {
    auto* urb = reinterpret_cast<URB_CONTROL_VENDOR_OR_CLASS_REQUEST*>(header);
    record.transferFlags = urb->TransferFlags;
    record.transferBufferLength = urb->TransferBufferLength;
    record.bufferPresent = urb->TransferBuffer != nullptr;
    record.mdlPresent = urb->TransferBufferMDL != nullptr;
    record.linkPresent = urb->UrbLink != nullptr;
    record.reservedBits = urb->RequestTypeReservedBits;
    record.request = urb->Request;
    record.value = urb->Value;
    record.index = urb->Index;
    if (!(urb->TransferFlags & USBD_TRANSFER_DIRECTION_IN) && urb->TransferBuffer != nullptr) {
      const auto* bytes = static_cast<const uint8_t*>(urb->TransferBuffer);
      record.data.assign(bytes, bytes + urb->TransferBufferLength);
    }
  } else if (header->Function == URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE) {
    auto* urb = reinterpret_cast<URB_CONTROL_DESCRIPTOR_REQUEST*>(header);
    record.transferBufferLength = urb->TransferBufferLength;
    record.bufferPresent = urb->TransferBuffer != nullptr;
    record.mdlPresent = urb->TransferBufferMDL != nullptr;
    record.linkPresent = urb->UrbLink != nullptr;
    record.descriptorType = urb->DescriptorType;
    record.descriptorIndex = urb->Index;
    record.languageId = urb->LanguageId;
  }
  return record;
}

NTSTATUS Complete(IRP* irp, NTSTATUS status) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = 0;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

}  // namespace

FakeLowerDevice::FakeLowerDevice() {
  IoCreateDevice(FakeDriver(), sizeof(FakeLowerDevice*), "", FILE_DEVICE_UNKNOWN, 0, false, &m_device);
  *static_cast<FakeLowerDevice**>(m_device->DeviceExtension) = this;
  m_device->Flags = DO_BUFFERED_IO | DO_POWER_PAGABLE | DO_DEVICE_INITIALIZING | 0x1;
  for (int i = 0; i < 4096; ++i) m_readData.push_back(static_cast<uint8_t>(0xA0 + i));
}

FakeLowerDevice::~FakeLowerDevice() {
  IoDeleteDevice(m_device);
}

void FakeLowerDevice::SetUrbMode(Mode mode, NTSTATUS status) {
  std::lock_guard guard(m_lock);
  m_urbMode = mode;
  m_urbStatus = status;
}

void FakeLowerDevice::SetReadData(std::vector<uint8_t> data) {
  std::lock_guard guard(m_lock);
  m_readData = std::move(data);
}

void FakeLowerDevice::SetStartMode(Mode mode, NTSTATUS status) {
  std::lock_guard guard(m_lock);
  m_startMode = mode;
  m_startStatus = status;
}

void FakeLowerDevice::SetPowerMode(Mode mode) {
  std::lock_guard guard(m_lock);
  m_powerMode = mode;
}

void FakeLowerDevice::BlockDispatch(bool block) {
  std::lock_guard guard(m_lock);
  m_block = block;
  m_changed.notify_all();
}

void FakeLowerDevice::WaitUntilBlocked() {
  std::unique_lock lock(m_lock);
  m_changed.wait(lock, [this] { return m_blocked; });
}

bool FakeLowerDevice::HasPending() {
  std::lock_guard guard(m_lock);
  return m_pending != nullptr;
}

void FakeLowerDevice::WaitForPending() {
  std::unique_lock lock(m_lock);
  m_changed.wait(lock, [this] { return m_pending != nullptr; });
}

void FakeLowerDevice::CompletePendingFromThread(NTSTATUS status) {
  IRP* irp = nullptr;
  {
    std::lock_guard guard(m_lock);
    irp = m_pending;
    m_pending = nullptr;
  }
  if (irp == nullptr || IoSetCancelRoutine(irp, nullptr) == nullptr) return;
  std::thread([this, irp, status] {
    if (NT_SUCCESS(status)) FillRead(irp);
    Complete(irp, status);
  }).join();
}

std::vector<RecordedUrb> FakeLowerDevice::Urbs() {
  std::lock_guard guard(m_lock);
  return m_urbs;
}

std::vector<uint8_t> FakeLowerDevice::Majors() {
  std::lock_guard guard(m_lock);
  return m_majors;
}

std::vector<uint8_t> FakeLowerDevice::PnpMinors() {
  std::lock_guard guard(m_lock);
  return m_pnpMinors;
}

int FakeLowerDevice::Cancels() {
  std::lock_guard guard(m_lock);
  return m_cancels;
}

NTSTATUS FakeLowerDevice::Dispatch(DEVICE_OBJECT* device, IRP* irp) {
  FakeLowerDevice* self = Self(device);
  const uint8_t major = IoGetCurrentIrpStackLocation(irp)->MajorFunction;
  {
    std::lock_guard guard(self->m_lock);
    self->m_majors.push_back(major);
  }
  switch (major) {
    case IRP_MJ_INTERNAL_DEVICE_CONTROL:
      return self->HandleUrb(irp);
    case IRP_MJ_PNP:
      return self->HandlePnp(irp);
    case IRP_MJ_POWER:
      return self->HandlePower(irp);
    default:
      return self->HandleOther(irp);
  }
}

void FakeLowerDevice::Cancel(DEVICE_OBJECT* device, IRP* irp) {
  FakeLowerDevice* self = Self(device);
  {
    std::lock_guard guard(self->m_lock);
    if (self->m_pending == irp) self->m_pending = nullptr;
    ++self->m_cancels;
  }
  Complete(irp, STATUS_CANCELLED);
}

NTSTATUS FakeLowerDevice::Hold(IRP* irp) {
  IoMarkIrpPending(irp);
  IoSetCancelRoutine(irp, &FakeLowerDevice::Cancel);
  std::lock_guard guard(m_lock);
  m_pending = irp;
  m_changed.notify_all();
  return STATUS_PENDING;
}

void FakeLowerDevice::FillRead(IRP* irp) {
  auto* header = static_cast<URB_HEADER*>(IoGetCurrentIrpStackLocation(irp)->Parameters.Others.Argument1);
  if (IoGetCurrentIrpStackLocation(irp)->MajorFunction != IRP_MJ_INTERNAL_DEVICE_CONTROL ||
      header == nullptr) {
    return;
  }
  void* buffer = nullptr;
  uint32_t length = 0;
  if (header->Function == URB_FUNCTION_VENDOR_DEVICE) {
    auto* urb = reinterpret_cast<URB_CONTROL_VENDOR_OR_CLASS_REQUEST*>(header);
    if (!(urb->TransferFlags & USBD_TRANSFER_DIRECTION_IN)) return;
    buffer = urb->TransferBuffer;
    length = urb->TransferBufferLength;
  } else {
    auto* urb = reinterpret_cast<URB_CONTROL_DESCRIPTOR_REQUEST*>(header);
    buffer = urb->TransferBuffer;
    length = urb->TransferBufferLength;
  }
  std::lock_guard guard(m_lock);
  std::memcpy(buffer, m_readData.data(), std::min<size_t>(length, m_readData.size()));
}

NTSTATUS FakeLowerDevice::HandleUrb(IRP* irp) {
  IO_STACK_LOCATION* location = IoGetCurrentIrpStackLocation(irp);
  if (location->Parameters.DeviceIoControl.IoControlCode != IOCTL_INTERNAL_USB_SUBMIT_URB) {
    return Complete(irp, STATUS_NOT_SUPPORTED);
  }
  auto* header = static_cast<URB_HEADER*>(location->Parameters.Others.Argument1);
  Mode mode;
  NTSTATUS status;
  {
    std::lock_guard guard(m_lock);
    m_urbs.push_back(Record(header));
    mode = m_urbMode;
    status = m_urbStatus;
  }
  if (mode == Mode::kPend) return Hold(irp);
  if (NT_SUCCESS(status)) FillRead(irp);
  return Complete(irp, status);
}

NTSTATUS FakeLowerDevice::HandlePnp(IRP* irp) {
  const uint8_t minor = IoGetCurrentIrpStackLocation(irp)->MinorFunction;
  Mode mode;
  NTSTATUS status;
  {
    std::lock_guard guard(m_lock);
    m_pnpMinors.push_back(minor);
    mode = m_startMode;
    status = m_startStatus;
  }
  if (minor == IRP_MN_START_DEVICE) {
    if (mode == Mode::kPend) return Hold(irp);
    return Complete(irp, status);
  }
  if (minor == IRP_MN_REMOVE_DEVICE || minor == IRP_MN_STOP_DEVICE) return Complete(irp, STATUS_SUCCESS);
  return Complete(irp, irp->IoStatus.Status);
}

NTSTATUS FakeLowerDevice::HandlePower(IRP* irp) {
  Mode mode;
  {
    std::lock_guard guard(m_lock);
    mode = m_powerMode;
  }
  if (mode == Mode::kPend) return Hold(irp);
  return Complete(irp, STATUS_SUCCESS);
}

NTSTATUS FakeLowerDevice::HandleOther(IRP* irp) {
  std::unique_lock lock(m_lock);
  if (m_block) {
    m_blocked = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_block; });
    m_blocked = false;
  }
  lock.unlock();
  return Complete(irp, STATUS_SUCCESS);
}

}  // namespace j6::test
