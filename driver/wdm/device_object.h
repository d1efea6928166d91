// Driver and device objects, device stacks and the object namespace ("\Device\..." names and the
// "\DosDevices\..." links through which user mode finds a device). The model keeps the kernel's own
// names throughout, so a driver written against it reads as the kernel driver it stands for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/devio/nt_status.h"

namespace j6::wdm {

struct DRIVER_OBJECT;
struct DEVICE_OBJECT;
struct IRP;

using PDRIVER_DISPATCH = NTSTATUS (*)(DEVICE_OBJECT* device, IRP* irp);
using PDRIVER_ADD_DEVICE = NTSTATUS (*)(DRIVER_OBJECT* driver, DEVICE_OBJECT* physicalDevice);
using PDRIVER_UNLOAD = void (*)(DRIVER_OBJECT* driver);
using PDRIVER_INITIALIZE = NTSTATUS (*)(DRIVER_OBJECT* driver, std::string_view registryPath);

inline constexpr int IRP_MJ_MAXIMUM_FUNCTION = 0x1b;

inline constexpr uint32_t FILE_DEVICE_UNKNOWN = 0x22;
inline constexpr uint32_t FILE_DEVICE_SECURE_OPEN = 0x100;

inline constexpr uint32_t DO_BUFFERED_IO = 0x0004;
inline constexpr uint32_t DO_DIRECT_IO = 0x0010;
inline constexpr uint32_t DO_DEVICE_INITIALIZING = 0x0080;
inline constexpr uint32_t DO_POWER_PAGABLE = 0x2000;
inline constexpr uint32_t DO_POWER_INRUSH = 0x4000;

struct DRIVER_EXTENSION {
  PDRIVER_ADD_DEVICE AddDevice = nullptr;

  // The storage IoAllocateDriverObjectExtension gave out, by the address that names it.
  std::mutex clientLock;
  std::map<const void*, std::unique_ptr<std::byte[]>> clientExtensions;
};

struct DRIVER_OBJECT {
  DEVICE_OBJECT* DeviceObject = nullptr;  // the driver's devices, newest first, linked by NextDevice
  DRIVER_EXTENSION* DriverExtension = &extension;
  PDRIVER_UNLOAD DriverUnload = nullptr;
  PDRIVER_DISPATCH MajorFunction[IRP_MJ_MAXIMUM_FUNCTION + 1] = {};
  std::string DriverName;

  DRIVER_EXTENSION extension;

  DRIVER_OBJECT();
  DRIVER_OBJECT(const DRIVER_OBJECT&) = delete;
  DRIVER_OBJECT& operator=(const DRIVER_OBJECT&) = delete;
};

struct DEVICE_OBJECT {
  DRIVER_OBJECT* DriverObject = nullptr;
  DEVICE_OBJECT* NextDevice = nullptr;      // next device of the same driver
  DEVICE_OBJECT* AttachedDevice = nullptr;  // the device attached on top of this one
  uint32_t Flags = 0;
  uint32_t Characteristics = 0;
  uint32_t DeviceType = 0;
  void* DeviceExtension = nullptr;  // zeroed, 16-byte aligned, of the size asked at creation
  int8_t StackSize = 1;             // stack locations a request sent to this device needs

  std::string name;  // empty for unnamed devices
  std::unique_ptr<std::byte[]> extensionStorage;
};

// Creates the driver object, runs its entry point and keeps the object when that succeeds. Devices the
// entry point created lose DO_DEVICE_INITIALIZING afterwards, as the kernel does, and the directory of
// links learns of it.
NTSTATUS IoCreateDriver(std::string_view driverName, PDRIVER_INITIALIZE entry, DRIVER_OBJECT** driver);
// Runs DriverUnload and frees the driver object. The driver must have deleted its devices.
void IoUnloadDriver(DRIVER_OBJECT* driver);

// Storage of the driver's own for what it keeps across its devices, named by an address of its choosing and
// kept with the driver object until that is freed: zeroed, aligned as the device extensions are.
// STATUS_OBJECT_NAME_COLLISION when the address already has storage.
NTSTATUS IoAllocateDriverObjectExtension(DRIVER_OBJECT* driver, const void* clientIdentificationAddress,
                                         uint32_t size, void** extension);
// The storage allocated under that address, or null.
void* IoGetDriverObjectExtension(DRIVER_OBJECT* driver, const void* clientIdentificationAddress);

// name: "\Device\..." or empty for an unnamed device.
NTSTATUS IoCreateDevice(DRIVER_OBJECT* driver, uint32_t extensionSize, std::string_view name,
                        uint32_t deviceType, uint32_t characteristics, bool exclusive,
                        DEVICE_OBJECT** device);
void IoDeleteDevice(DEVICE_OBJECT* device);

// Attaches source to the top of target's stack; returns the device it now sits on, null on failure.
DEVICE_OBJECT* IoAttachDeviceToDeviceStack(DEVICE_OBJECT* source, DEVICE_OBJECT* target);
// Detaches whatever is attached on top of lower.
void IoDetachDevice(DEVICE_OBJECT* lower);
DEVICE_OBJECT* IoGetAttachedDevice(DEVICE_OBJECT* device);

// "\DosDevices\name" -> "\Device\...". What a link is on this system is up to the host, which can
// install a directory that learns of every link; without one links live only in the model.
NTSTATUS IoCreateSymbolicLink(std::string_view linkName, std::string_view deviceName);
NTSTATUS IoDeleteSymbolicLink(std::string_view linkName);

class IDosDevicesDirectory {
 public:
  virtual ~IDosDevicesDirectory() = default;
  // name is the part after "\DosDevices\". A failure status refuses the link.
  virtual NTSTATUS LinkCreated(std::string_view name, DEVICE_OBJECT* device) = 0;
  virtual void LinkDeleted(std::string_view name) = 0;
  // A device a driver's entry created has finished initialising (DO_DEVICE_INITIALIZING is clear), so
  // handles to it may be opened from now on.
  virtual void DeviceInitialized(DEVICE_OBJECT* /*device*/) {}
};
void IoSetDosDevicesDirectory(IDosDevicesDirectory* directory);

// The device behind "\\.\name" as user mode names it, or null.
DEVICE_OBJECT* IoLookupDosDevice(std::string_view userPath);

}  // namespace j6::wdm
