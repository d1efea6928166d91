#include "driver/filter_device.h"

#include <cstring>

#include "driver/zokey.h"

namespace j6::zokey {

using namespace wdm;

namespace {

NTSTATUS SignalEvent(DEVICE_OBJECT* /*DeviceObject*/, IRP* /*Irp*/, void* Context) {
  KeSetEvent(static_cast<KEVENT*>(Context));
  return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS PowerCompletion(DEVICE_OBJECT* /*DeviceObject*/, IRP* Irp, void* Context) {
  PoStartNextPowerIrp(Irp);
  if (Irp->PendingReturned) IoMarkIrpPending(Irp);
  ReleaseIo(static_cast<FilterDeviceExtension*>(Context));
  return STATUS_SUCCESS;
}

// Reads the keyboard's device descriptor with the start request, which the lower drivers have
// finished with. The descriptor is kept in the extension and not used further.
NTSTATUS ReadDeviceDescriptor(FilterDeviceExtension* extension, IRP* Irp) {
  if (extension->started) return STATUS_SUCCESS;
  auto* urb = static_cast<URB_CONTROL_DESCRIPTOR_REQUEST*>(
      ExAllocatePoolWithTag(NonPagedPool, sizeof(URB_CONTROL_DESCRIPTOR_REQUEST), kDescriptorPoolTag));
  if (urb == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  std::memset(urb, 0, sizeof(*urb));
  urb->Hdr.Length = sizeof(URB_CONTROL_DESCRIPTOR_REQUEST);
  urb->Hdr.Function = URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE;
  urb->DescriptorType = USB_DEVICE_DESCRIPTOR_TYPE;
  urb->Index = 0;
  urb->LanguageId = 0;
  urb->TransferBuffer = extension->deviceDescriptor;
  urb->TransferBufferLength = sizeof(extension->deviceDescriptor);
  urb->TransferBufferMDL = nullptr;

  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, false);
  IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(Irp);
  next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
  next->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
  next->Parameters.Others.Argument1 = urb;
  IoSetCompletionRoutine(Irp, &SignalEvent, &done, true, true, true);
  NTSTATUS status = IoCallDriver(extension->lowerDevice, Irp);
  if (status == STATUS_PENDING) {
    KeWaitForSingleObject(&done, nullptr);
    status = Irp->IoStatus.Status;
  }
  ExFreePoolWithTag(urb, kDescriptorPoolTag);
  return status;
}

NTSTATUS StartDevice(FilterDeviceExtension* extension, IRP* Irp) {
  DriverContext* context = Context(extension->self);
  KeAcquireSpinLock(&context->targetLock);
  context->deviceReady = 1;
  KeReleaseSpinLock(&context->targetLock);

  IoCopyCurrentIrpStackLocationToNext(Irp);
  KeInitializeEvent(&extension->startEvent, NotificationEvent, false);
  IoSetCompletionRoutine(Irp, &SignalEvent, &extension->startEvent, true, true, true);
  NTSTATUS status = IoCallDriver(extension->lowerDevice, Irp);
  if (status == STATUS_PENDING) {
    KeWaitForSingleObject(&extension->startEvent, nullptr);
    status = Irp->IoStatus.Status;
  }
  if (NT_SUCCESS(status)) status = ReadDeviceDescriptor(extension, Irp);
  CompleteRequest(Irp, status);
  ReleaseIo(extension);
  return status;
}

NTSTATUS RemoveDevice(FilterDeviceExtension* extension, IRP* Irp) {
  DriverContext* context = Context(extension->self);
  KeAcquireSpinLock(&context->targetLock);
  context->deviceReady = 0;
  if (context->targetDevice == extension->self) context->targetDevice = nullptr;
  KeReleaseSpinLock(&context->targetLock);

  ReleaseIo(extension);  // the reference this request took
  extension->removed = 1;
  extension->started = 0;
  IoSkipCurrentIrpStackLocation(Irp);
  const NTSTATUS status = IoCallDriver(extension->lowerDevice, Irp);

  // Drop the device's own reference; whatever is still in progress ends before the device goes.
  ReleaseIo(extension);
  KeWaitForSingleObject(&extension->removeEvent, nullptr);
  IoDetachDevice(extension->lowerDevice);
  IoDeleteDevice(extension->self);
  return status;
}

}  // namespace

NTSTATUS CompleteRequest(IRP* Irp, NTSTATUS status, uintptr_t information) {
  Irp->IoStatus.Status = status;
  Irp->IoStatus.Information = information;
  IoCompleteRequest(Irp, IO_NO_INCREMENT);
  return status;
}

void AcquireIo(FilterDeviceExtension* extension) {
  InterlockedIncrement(&extension->outstandingIo);
}

void ReleaseIo(FilterDeviceExtension* extension) {
  if (InterlockedDecrement(&extension->outstandingIo) == 0) KeSetEvent(&extension->removeEvent);
}

NTSTATUS DispatchPnp(DEVICE_OBJECT* DeviceObject, IRP* Irp) {
  if (DeviceObject == Context(DeviceObject)->controlDevice) return CompleteRequest(Irp, STATUS_NOT_SUPPORTED);
  FilterDeviceExtension* extension = FilterExtension(DeviceObject);
  AcquireIo(extension);
  if (extension->removed) {
    ReleaseIo(extension);
    return CompleteRequest(Irp, STATUS_DELETE_PENDING);
  }
  switch (IoGetCurrentIrpStackLocation(Irp)->MinorFunction) {
    case IRP_MN_START_DEVICE:
      return StartDevice(extension, Irp);
    case IRP_MN_REMOVE_DEVICE:
      return RemoveDevice(extension, Irp);
    case IRP_MN_STOP_DEVICE:
      extension->started = 0;
      break;
    default:
      break;
  }
  IoSkipCurrentIrpStackLocation(Irp);
  const NTSTATUS status = IoCallDriver(extension->lowerDevice, Irp);
  ReleaseIo(extension);
  return status;
}

NTSTATUS DispatchPower(DEVICE_OBJECT* DeviceObject, IRP* Irp) {
  if (DeviceObject == Context(DeviceObject)->controlDevice) {
    PoStartNextPowerIrp(Irp);
    return CompleteRequest(Irp, STATUS_NOT_SUPPORTED);
  }
  FilterDeviceExtension* extension = FilterExtension(DeviceObject);
  const uint8_t minor = IoGetCurrentIrpStackLocation(Irp)->MinorFunction;
  if (minor == IRP_MN_WAIT_WAKE || minor == IRP_MN_POWER_SEQUENCE) {
    AcquireIo(extension);
    IoCopyCurrentIrpStackLocationToNext(Irp);
    IoSetCompletionRoutine(Irp, &PowerCompletion, extension, true, true, true);
    return PoCallDriver(extension->lowerDevice, Irp);
  }
  PoStartNextPowerIrp(Irp);
  IoSkipCurrentIrpStackLocation(Irp);
  return PoCallDriver(extension->lowerDevice, Irp);
}

}  // namespace j6::zokey
