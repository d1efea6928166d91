#include "driver/zokey.h"

#include <new>

#include "driver/control_device.h"
#include "driver/filter_device.h"

namespace j6::zokey {

using namespace wdm;

namespace {

// Names the driver's context among the driver object's extensions.
constexpr char kContextId = 0;

}  // namespace

DriverContext* Context(DRIVER_OBJECT* driver) {
  return static_cast<DriverContext*>(IoGetDriverObjectExtension(driver, &kContextId));
}

DEVICE_OBJECT* TargetDevice(DRIVER_OBJECT* driver) {
  DriverContext* context = Context(driver);
  KeAcquireSpinLock(&context->targetLock);
  DEVICE_OBJECT* target = context->targetDevice;
  KeReleaseSpinLock(&context->targetLock);
  return target;
}

int32_t DeviceReady(DRIVER_OBJECT* driver) {
  DriverContext* context = Context(driver);
  KeAcquireSpinLock(&context->targetLock);
  const int32_t ready = context->deviceReady;
  KeReleaseSpinLock(&context->targetLock);
  return ready;
}

NTSTATUS DriverEntry(DRIVER_OBJECT* DriverObject, std::string_view /*RegistryPath*/) {
  DbgPrint("Entered the Driver Entry\n");
  void* storage = nullptr;
  NTSTATUS status =
      IoAllocateDriverObjectExtension(DriverObject, &kContextId, sizeof(DriverContext), &storage);
  if (!NT_SUCCESS(status)) return status;
  DriverContext* context = new (storage) DriverContext{};

  DEVICE_OBJECT* device = nullptr;
  status = IoCreateDevice(DriverObject, kControlExtensionSize, kControlDeviceName, FILE_DEVICE_UNKNOWN, 0,
                          false, &device);
  if (!NT_SUCCESS(status)) return status;
  status = IoCreateSymbolicLink(kControlLinkName, kControlDeviceName);
  if (!NT_SUCCESS(status)) {
    IoDeleteDevice(device);
    return status;
  }
  context->controlDevice = device;
  for (auto& dispatch : DriverObject->MajorFunction) dispatch = &DispatchPassThrough;
  DriverObject->MajorFunction[IRP_MJ_CREATE] = &DispatchCreateClose;
  DriverObject->MajorFunction[IRP_MJ_CLOSE] = &DispatchCreateClose;
  DriverObject->MajorFunction[IRP_MJ_DEVICE_CONTROL] = &DispatchDeviceControl;
  DriverObject->MajorFunction[IRP_MJ_PNP] = &DispatchPnp;
  DriverObject->MajorFunction[IRP_MJ_POWER] = &DispatchPower;
  DriverObject->DriverExtension->AddDevice = &AddDevice;
  DriverObject->DriverUnload = &DriverUnload;
  return STATUS_SUCCESS;
}

NTSTATUS AddDevice(DRIVER_OBJECT* DriverObject, DEVICE_OBJECT* PhysicalDeviceObject) {
  DEVICE_OBJECT* filter = nullptr;
  const NTSTATUS status = IoCreateDevice(DriverObject, kFilterExtensionSize, "", FILE_DEVICE_UNKNOWN,
                                         FILE_DEVICE_SECURE_OPEN, false, &filter);
  if (!NT_SUCCESS(status)) return status;

  FilterDeviceExtension* extension = FilterExtension(filter);
  extension->removed = 0;
  extension->started = 0;
  extension->self = filter;
  extension->physicalDevice = PhysicalDeviceObject;
  extension->lowerDevice = nullptr;
  KeInitializeEvent(&extension->removeEvent, SynchronizationEvent, false);
  extension->outstandingIo = 1;

  extension->lowerDevice = IoAttachDeviceToDeviceStack(filter, PhysicalDeviceObject);
  if (extension->lowerDevice == nullptr) {
    IoDeleteDevice(filter);
    return STATUS_UNSUCCESSFUL;
  }
  constexpr uint32_t kInheritedFlags = DO_BUFFERED_IO | DO_DIRECT_IO | DO_POWER_PAGABLE | DO_POWER_INRUSH;
  static_assert(kInheritedFlags == 0x6014);
  filter->Flags |= extension->lowerDevice->Flags & kInheritedFlags;
  filter->Flags &= ~DO_DEVICE_INITIALIZING;

  // Only an attached device becomes the target: one that failed to attach is already deleted.
  DriverContext* context = Context(DriverObject);
  KeAcquireSpinLock(&context->targetLock);
  context->targetDevice = filter;
  KeReleaseSpinLock(&context->targetLock);
  return STATUS_SUCCESS;
}

void DriverUnload(DRIVER_OBJECT* DriverObject) {
  DriverContext* context = Context(DriverObject);
  // Unloaded again after it was kept for devices left behind, the driver has no link of its own any more:
  // the one of that name may be a later instance's.
  if (context->controlDevice == nullptr) return;
  IoDeleteSymbolicLink(kControlLinkName);
  // The filter devices are gone by now; the control device is the one left.
  IoDeleteDevice(context->controlDevice);
  context->controlDevice = nullptr;
}

NTSTATUS DispatchCreateClose(DEVICE_OBJECT* DeviceObject, IRP* Irp) {
  if (DeviceObject == Context(DeviceObject)->controlDevice) return CompleteRequest(Irp, STATUS_SUCCESS);
  FilterDeviceExtension* extension = FilterExtension(DeviceObject);
  AcquireIo(extension);
  NTSTATUS status;
  if (extension->removed) {
    const bool close = IoGetCurrentIrpStackLocation(Irp)->MajorFunction == IRP_MJ_CLOSE;
    status = CompleteRequest(Irp, close ? STATUS_SUCCESS : STATUS_DELETE_PENDING);
  } else {
    IoSkipCurrentIrpStackLocation(Irp);
    status = IoCallDriver(extension->lowerDevice, Irp);
  }
  ReleaseIo(extension);
  return status;
}

NTSTATUS DispatchPassThrough(DEVICE_OBJECT* DeviceObject, IRP* Irp) {
  if (DeviceObject == Context(DeviceObject)->controlDevice) return CompleteRequest(Irp, STATUS_NOT_SUPPORTED);
  FilterDeviceExtension* extension = FilterExtension(DeviceObject);
  AcquireIo(extension);
  NTSTATUS status;
  if (extension->removed) {
    status = CompleteRequest(Irp, STATUS_DELETE_PENDING);
  } else {
    IoSkipCurrentIrpStackLocation(Irp);
    status = IoCallDriver(extension->lowerDevice, Irp);
  }
  ReleaseIo(extension);
  return status;
}

}  // namespace j6::zokey
