#include "driver/wdm/device_object.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>

#include "driver/wdm/irp.h"
#include "platform/log/log.h"

namespace j6::wdm {
namespace {

constexpr std::string_view kDosDevicesPrefix = "\\DosDevices\\";
constexpr std::string_view kUserPrefix = "\\\\.\\";

// Object names compare without regard to case, as the object manager compares them.
std::string Key(std::string_view name) {
  std::string key(name);
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return key;
}

struct Namespace {
  std::mutex lock;
  std::map<std::string, DEVICE_OBJECT*> devices;
  std::map<std::string, std::string> links;  // link key -> device key
  IDosDevicesDirectory* directory = nullptr;
  std::mutex stackLock;  // guards AttachedDevice chains
};

Namespace& Objects() {
  static Namespace objects;
  return objects;
}

NTSTATUS InvalidDeviceRequest(DEVICE_OBJECT* /*device*/, IRP* irp) {
  irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
  irp->IoStatus.Information = 0;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_INVALID_DEVICE_REQUEST;
}

}  // namespace

DRIVER_OBJECT::DRIVER_OBJECT() {
  std::fill(std::begin(MajorFunction), std::end(MajorFunction), &InvalidDeviceRequest);
}

NTSTATUS IoCreateDriver(std::string_view driverName, PDRIVER_INITIALIZE entry, DRIVER_OBJECT** driver) {
  auto object = std::make_unique<DRIVER_OBJECT>();
  object->DriverName = driverName;
  const NTSTATUS status = entry(object.get(), "\\Registry\\Machine\\System\\CurrentControlSet\\Services\\" +
                                                  std::string(driverName.substr(driverName.rfind('\\') + 1)));
  if (!NT_SUCCESS(status)) return status;
  IDosDevicesDirectory* directory = nullptr;
  {
    std::lock_guard guard(Objects().lock);
    directory = Objects().directory;
  }
  for (DEVICE_OBJECT* device = object->DeviceObject; device != nullptr; device = device->NextDevice) {
    device->Flags &= ~DO_DEVICE_INITIALIZING;
    if (directory != nullptr) directory->DeviceInitialized(device);
  }
  *driver = object.release();
  return status;
}

void IoUnloadDriver(DRIVER_OBJECT* driver) {
  if (driver->DriverUnload != nullptr) driver->DriverUnload(driver);
  if (driver->DeviceObject != nullptr) {
    // The kernel keeps such a driver loaded; so do we, rather than free devices still in use.
    log::Warning("wdm: %s unloaded with devices left; keeping it", driver->DriverName.c_str());
    return;
  }
  delete driver;
}

NTSTATUS IoAllocateDriverObjectExtension(DRIVER_OBJECT* driver, const void* clientIdentificationAddress,
                                         uint32_t size, void** extension) {
  *extension = nullptr;
  DRIVER_EXTENSION& owner = *driver->DriverExtension;
  std::lock_guard guard(owner.clientLock);
  auto [entry, added] = owner.clientExtensions.try_emplace(clientIdentificationAddress);
  if (!added) return STATUS_OBJECT_NAME_COLLISION;
  entry->second = std::make_unique<std::byte[]>(size);  // zeroed
  *extension = entry->second.get();
  return STATUS_SUCCESS;
}

void* IoGetDriverObjectExtension(DRIVER_OBJECT* driver, const void* clientIdentificationAddress) {
  DRIVER_EXTENSION& owner = *driver->DriverExtension;
  std::lock_guard guard(owner.clientLock);
  auto entry = owner.clientExtensions.find(clientIdentificationAddress);
  return entry == owner.clientExtensions.end() ? nullptr : entry->second.get();
}

NTSTATUS IoCreateDevice(DRIVER_OBJECT* driver, uint32_t extensionSize, std::string_view name,
                        uint32_t deviceType, uint32_t characteristics, bool /*exclusive*/,
                        DEVICE_OBJECT** device) {
  auto object = std::make_unique<DEVICE_OBJECT>();
  object->DriverObject = driver;
  object->DeviceType = deviceType;
  object->Characteristics = characteristics;
  object->Flags = DO_DEVICE_INITIALIZING;
  object->name = name;
  if (extensionSize > 0) {
    // std::byte storage implicitly creates the driver's extension record, zeroed like the kernel's.
    object->extensionStorage = std::make_unique<std::byte[]>(extensionSize);
    object->DeviceExtension = object->extensionStorage.get();
  }
  Namespace& objects = Objects();
  {
    std::lock_guard guard(objects.lock);
    if (!name.empty()) {
      if (name.rfind("\\Device\\", 0) != 0) return STATUS_OBJECT_NAME_INVALID;
      if (!objects.devices.emplace(Key(name), object.get()).second) return STATUS_OBJECT_NAME_COLLISION;
    }
    object->NextDevice = driver->DeviceObject;
    driver->DeviceObject = object.get();
  }
  *device = object.release();
  return STATUS_SUCCESS;
}

void IoDeleteDevice(DEVICE_OBJECT* device) {
  Namespace& objects = Objects();
  {
    std::lock_guard guard(objects.lock);
    if (!device->name.empty()) objects.devices.erase(Key(device->name));
    DEVICE_OBJECT** link = &device->DriverObject->DeviceObject;
    while (*link != nullptr && *link != device) link = &(*link)->NextDevice;
    if (*link == device) *link = device->NextDevice;
  }
  delete device;
}

DEVICE_OBJECT* IoAttachDeviceToDeviceStack(DEVICE_OBJECT* source, DEVICE_OBJECT* target) {
  std::lock_guard guard(Objects().stackLock);
  DEVICE_OBJECT* top = target;
  while (top->AttachedDevice != nullptr) top = top->AttachedDevice;
  top->AttachedDevice = source;
  source->StackSize = static_cast<int8_t>(top->StackSize + 1);
  return top;
}

void IoDetachDevice(DEVICE_OBJECT* lower) {
  std::lock_guard guard(Objects().stackLock);
  lower->AttachedDevice = nullptr;
}

DEVICE_OBJECT* IoGetAttachedDevice(DEVICE_OBJECT* device) {
  std::lock_guard guard(Objects().stackLock);
  while (device->AttachedDevice != nullptr) device = device->AttachedDevice;
  return device;
}

NTSTATUS IoCreateSymbolicLink(std::string_view linkName, std::string_view deviceName) {
  if (linkName.rfind(kDosDevicesPrefix, 0) != 0) return STATUS_OBJECT_NAME_INVALID;
  const std::string_view shortName = linkName.substr(kDosDevicesPrefix.size());
  Namespace& objects = Objects();
  std::lock_guard guard(objects.lock);
  auto device = objects.devices.find(Key(deviceName));
  if (device == objects.devices.end()) return STATUS_OBJECT_NAME_NOT_FOUND;
  if (objects.links.count(Key(linkName)) != 0) return STATUS_OBJECT_NAME_COLLISION;
  if (objects.directory != nullptr) {
    const NTSTATUS status = objects.directory->LinkCreated(shortName, device->second);
    if (!NT_SUCCESS(status)) return status;
  }
  objects.links.emplace(Key(linkName), device->first);
  return STATUS_SUCCESS;
}

NTSTATUS IoDeleteSymbolicLink(std::string_view linkName) {
  Namespace& objects = Objects();
  std::lock_guard guard(objects.lock);
  if (objects.links.erase(Key(linkName)) == 0) return STATUS_OBJECT_NAME_NOT_FOUND;
  if (objects.directory != nullptr && linkName.rfind(kDosDevicesPrefix, 0) == 0) {
    objects.directory->LinkDeleted(linkName.substr(kDosDevicesPrefix.size()));
  }
  return STATUS_SUCCESS;
}

void IoSetDosDevicesDirectory(IDosDevicesDirectory* directory) {
  Namespace& objects = Objects();
  std::lock_guard guard(objects.lock);
  objects.directory = directory;
}

DEVICE_OBJECT* IoLookupDosDevice(std::string_view userPath) {
  if (userPath.rfind(kUserPrefix, 0) != 0) return nullptr;
  const std::string link = std::string(kDosDevicesPrefix) + std::string(userPath.substr(kUserPrefix.size()));
  Namespace& objects = Objects();
  std::lock_guard guard(objects.lock);
  auto target = objects.links.find(Key(link));
  if (target == objects.links.end()) return nullptr;
  auto device = objects.devices.find(target->second);
  return device == objects.devices.end() ? nullptr : device->second;
}

}  // namespace j6::wdm
