#include "driver/control_device.h"

#include <cstring>
#include <optional>

#include "driver/filter_device.h"
#include "driver/zokey.h"
#include "platform/devio/zokey_control_codes.h"

namespace j6::zokey {

using namespace wdm;

namespace {

// Where a request's wValue comes from and where its data stage lies in the system buffer.
enum class Value { kZero, kFirstByte };
enum class Data { kNone, kWholeBuffer, kAfterFirstByte };

struct ControlCode {
  uint32_t code;
  uint8_t request;
  Value value;
  Data data;
  uint32_t dataLength;
  TransferDirection direction;
  uint32_t minInput;   // input bytes the request reads
  uint32_t minOutput;  // output bytes the request writes
};

// The block writes read their number from byte 0 and the block from byte 1 on, so their input must hold
// the number and the whole block. A shorter buffer would be read past its end; it is an invalid
// parameter rather than a lack of memory.
uint32_t NumberedBlockInput(const ControlCode& entry) {
  return entry.data == Data::kAfterFirstByte ? entry.dataLength + 1 : 0;
}

constexpr auto kIn = TransferDirection::kDeviceToHost;
constexpr auto kOut = TransferDirection::kHostToDevice;

constexpr ControlCode kControlCodes[] = {
    {IOCTL_ZOKEY_SET_RATE, 12, Value::kFirstByte, Data::kNone, 0, kOut, 0, 0},
    {IOCTL_ZOKEY_GET_VALUE13, 13, Value::kZero, Data::kWholeBuffer, 1, kIn, 0, 1},
    {IOCTL_ZOKEY_WRITE_KEYTABLE, 1, Value::kZero, Data::kWholeBuffer, kZokeyKeyTableSize, kOut,
     kZokeyKeyTableSize, 0},
    {IOCTL_ZOKEY_READ_KEYTABLE, 2, Value::kZero, Data::kWholeBuffer, kZokeyKeyTableSize, kIn, 0,
     kZokeyKeyTableSize},
    {IOCTL_ZOKEY_WRITE_MACRO, 3, Value::kFirstByte, Data::kAfterFirstByte, kZokeyMacroBlockSize, kOut, 0, 0},
    {IOCTL_ZOKEY_READ_MACRO, 4, Value::kFirstByte, Data::kWholeBuffer, kZokeyMacroBlockSize, kIn, 0,
     kZokeyMacroBlockSize},
    {IOCTL_ZOKEY_WRITE_COMB, 5, Value::kFirstByte, Data::kAfterFirstByte, kZokeyCombBlockSize, kOut, 0, 0},
    {IOCTL_ZOKEY_READ_COMB, 6, Value::kFirstByte, Data::kWholeBuffer, kZokeyCombBlockSize, kIn, 0,
     kZokeyCombBlockSize},
    {IOCTL_ZOKEY_SET_VALUE7, 7, Value::kFirstByte, Data::kNone, 0, kOut, 0, 0},
    {IOCTL_ZOKEY_GET_VALUE8, 8, Value::kZero, Data::kWholeBuffer, 1, kIn, 0, 1},
    {IOCTL_ZOKEY_SET_VALUE9, 9, Value::kFirstByte, Data::kNone, 0, kOut, 0, 0},
    {IOCTL_ZOKEY_GET_VALUE10, 10, Value::kZero, Data::kWholeBuffer, 1, kIn, 0, 1},
    {IOCTL_ZOKEY_GET_WORD11, 11, Value::kZero, Data::kWholeBuffer, 2, kIn, 0, 2},
};

const ControlCode* FindControlCode(uint32_t code) {
  for (const ControlCode& entry : kControlCodes) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

// The target filter device with a reference held for the transfer, or null while no keyboard is ready.
// Taking the reference under the lock that the removal takes to forget the target means a removal
// either happens first (and the request sees no target) or waits for the transfer to finish.
FilterDeviceExtension* AcquireTarget(DriverContext* context) {
  KeAcquireSpinLock(&context->targetLock);
  FilterDeviceExtension* extension = nullptr;
  if (context->deviceReady != 0 && context->targetDevice != nullptr) {
    extension = FilterExtension(context->targetDevice);
    AcquireIo(extension);
  }
  KeReleaseSpinLock(&context->targetLock);
  return extension;
}

NTSTATUS HandleControlCode(DriverContext* context, IRP* Irp, uintptr_t* bytes) {
  IO_STACK_LOCATION* location = IoGetCurrentIrpStackLocation(Irp);
  const ControlCode* entry = FindControlCode(location->Parameters.DeviceIoControl.IoControlCode);
  if (entry == nullptr) return STATUS_NOT_SUPPORTED;

  auto* buffer = static_cast<uint8_t*>(Irp->AssociatedIrp.SystemBuffer);
  if (buffer == nullptr || location->Parameters.DeviceIoControl.InputBufferLength < entry->minInput ||
      location->Parameters.DeviceIoControl.OutputBufferLength < entry->minOutput) {
    return STATUS_NO_MEMORY;
  }
  if (location->Parameters.DeviceIoControl.InputBufferLength < NumberedBlockInput(*entry)) {
    return STATUS_INVALID_PARAMETER;
  }

  FilterDeviceExtension* target = AcquireTarget(context);
  if (target == nullptr) return STATUS_SUCCESS;

  const uint16_t value = entry->value == Value::kFirstByte ? buffer[0] : 0;
  uint8_t* data = nullptr;
  if (entry->data == Data::kWholeBuffer) data = buffer;
  if (entry->data == Data::kAfterFirstByte) data = buffer + 1;
  const NTSTATUS status =
      SubmitVendorRequest(target->self, entry->request, value, 0, data, entry->dataLength, entry->direction);
  ReleaseIo(target);

  if (NT_SUCCESS(status) && entry->direction == TransferDirection::kDeviceToHost) *bytes = entry->dataLength;
  return status;
}

}  // namespace

NTSTATUS SubmitVendorRequest(DEVICE_OBJECT* target, uint8_t request, uint16_t value, uint16_t index,
                             void* data, uint32_t length, TransferDirection direction) {
  const bool in = direction == TransferDirection::kDeviceToHost;
  if (in && (data == nullptr || length == 0)) return STATUS_NO_MEMORY;

  auto* urb = static_cast<URB_CONTROL_VENDOR_OR_CLASS_REQUEST*>(
      ExAllocatePoolWithTag(NonPagedPool, sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST), kUrbPoolTag));
  if (urb == nullptr) return STATUS_UNSUCCESSFUL;
  std::memset(urb, 0, sizeof(*urb));
  urb->Hdr.Length = sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST);
  urb->Hdr.Function = URB_FUNCTION_VENDOR_DEVICE;
  urb->TransferFlags = in ? USBD_TRANSFER_DIRECTION_IN : 0;
  urb->TransferBufferLength = length;
  urb->TransferBuffer = length > 0 ? data : nullptr;
  urb->TransferBufferMDL = nullptr;
  urb->UrbLink = nullptr;
  urb->RequestTypeReservedBits = 0;
  urb->Request = request;
  urb->Value = value;
  urb->Index = index;

  DEVICE_OBJECT* lower = FilterExtension(target)->lowerDevice;
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, false);
  IO_STATUS_BLOCK ioStatus;
  IRP* irp = IoBuildDeviceIoControlRequest(IOCTL_INTERNAL_USB_SUBMIT_URB, lower, nullptr, 0, nullptr, 0, true,
                                           &event, &ioStatus);
  if (irp == nullptr) {
    ExFreePoolWithTag(urb, kUrbPoolTag);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  IoGetNextIrpStackLocation(irp)->Parameters.Others.Argument1 = urb;

  NTSTATUS status = IoCallDriver(lower, irp);
  if (status == STATUS_PENDING) {
    LARGE_INTEGER timeout{-30'000'000};  // 3 seconds, relative, in 100-ns units
    if (KeWaitForSingleObject(&event, &timeout) == STATUS_TIMEOUT) {
      IoCancelIrp(irp);
      KeWaitForSingleObject(&event, nullptr);
      status = STATUS_IO_TIMEOUT;
    } else {
      status = ioStatus.Status;
    }
  }
  ExFreePoolWithTag(urb, kUrbPoolTag);
  return status;
}

NTSTATUS DispatchDeviceControl(DEVICE_OBJECT* DeviceObject, IRP* Irp) {
  DriverContext* context = Context(DeviceObject);
  if (DeviceObject != context->controlDevice) return DispatchPassThrough(DeviceObject, Irp);
  uintptr_t bytes = 0;
  const NTSTATUS status = HandleControlCode(context, Irp, &bytes);
  return CompleteRequest(Irp, status, bytes);
}

}  // namespace j6::zokey
