#include "driver/wdm/io_requests.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "driver/wdm/irp.h"

namespace j6::wdm {
namespace {

NTSTATUS SignalCompletion(DEVICE_OBJECT* /*device*/, IRP* /*irp*/, void* context) {
  KeSetEvent(static_cast<KEVENT*>(context));
  return STATUS_MORE_PROCESSING_REQUIRED;  // the sender frees the request
}

// A request with its first stack location ready for the caller to fill.
struct Request {
  IRP* irp;
  IO_STACK_LOCATION* location;
};

Request NewRequest(DEVICE_OBJECT* device, uint8_t major, uint8_t minor = 0) {
  IRP* irp = IoAllocateIrp(device->StackSize);
  IO_STACK_LOCATION* location = IoGetNextIrpStackLocation(irp);
  location->MajorFunction = major;
  location->MinorFunction = minor;
  return {irp, location};
}

// Sends the request and waits for it; the caller reads the IRP and frees it.
NTSTATUS SendAndWait(DEVICE_OBJECT* device, IRP* irp) {
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, false);
  IoSetCompletionRoutine(irp, &SignalCompletion, &done, true, true, true);
  IoCallDriver(device, irp);
  // Also after a status other than pending: the completion routine runs on every path, and waiting for
  // it means the request is back in our hands whichever thread completed it.
  KeWaitForSingleObject(&done, nullptr);
  return irp->IoStatus.Status;
}

NTSTATUS SendSimple(DEVICE_OBJECT* device, uint8_t major) {
  Request request = NewRequest(device, major);
  const NTSTATUS status = SendAndWait(device, request.irp);
  IoFreeIrp(request.irp);
  return status;
}

// Sends a buffered request, whose one buffer the driver reads its input from and writes its output to,
// and waits for it. The bytes the driver says it returned, at most outputLength and none after an error,
// are copied to output; the request is freed.
NTSTATUS SendBuffered(DEVICE_OBJECT* device, const Request& request, std::vector<uint8_t>& systemBuffer,
                      void* output, uint32_t outputLength, uint32_t* bytesReturned) {
  request.irp->AssociatedIrp.SystemBuffer = systemBuffer.empty() ? nullptr : systemBuffer.data();
  const NTSTATUS status = SendAndWait(device, request.irp);
  const uint32_t moved =
      NT_ERROR(status)
          ? 0
          : static_cast<uint32_t>(std::min<uintptr_t>(request.irp->IoStatus.Information, outputLength));
  if (moved > 0) std::memcpy(output, systemBuffer.data(), moved);
  *bytesReturned = moved;
  IoFreeIrp(request.irp);
  return status;
}

}  // namespace

NTSTATUS IoSendCreate(DEVICE_OBJECT* device) {
  return SendSimple(device, IRP_MJ_CREATE);
}

NTSTATUS IoSendClose(DEVICE_OBJECT* device) {
  SendSimple(device, IRP_MJ_CLEANUP);
  return SendSimple(device, IRP_MJ_CLOSE);
}

NTSTATUS IoSendRead(DEVICE_OBJECT* device, void* buffer, uint32_t length, uint32_t* bytesRead) {
  std::vector<uint8_t> systemBuffer(length);
  Request request = NewRequest(device, IRP_MJ_READ);
  request.location->Parameters.Read.Length = length;
  return SendBuffered(device, request, systemBuffer, buffer, length, bytesRead);
}

NTSTATUS IoSendDeviceControl(DEVICE_OBJECT* device, uint32_t ioControlCode, const void* input,
                             uint32_t inputLength, void* output, uint32_t outputLength,
                             uint32_t* bytesReturned) {
  std::vector<uint8_t> systemBuffer(std::max(inputLength, outputLength));
  if (inputLength > 0) std::memcpy(systemBuffer.data(), input, inputLength);
  Request request = NewRequest(device, IRP_MJ_DEVICE_CONTROL);
  request.location->Parameters.DeviceIoControl.IoControlCode = ioControlCode;
  request.location->Parameters.DeviceIoControl.InputBufferLength = inputLength;
  request.location->Parameters.DeviceIoControl.OutputBufferLength = outputLength;
  return SendBuffered(device, request, systemBuffer, output, outputLength, bytesReturned);
}

NTSTATUS IoSendPnp(DEVICE_OBJECT* physicalDevice, uint8_t minorFunction) {
  DEVICE_OBJECT* top = IoGetAttachedDevice(physicalDevice);
  Request request = NewRequest(top, IRP_MJ_PNP, minorFunction);
  request.irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  const NTSTATUS status = SendAndWait(top, request.irp);
  IoFreeIrp(request.irp);
  return status;
}

NTSTATUS IoSendPower(DEVICE_OBJECT* physicalDevice, uint8_t minorFunction, bool* nextPowerIrpStarted) {
  DEVICE_OBJECT* top = IoGetAttachedDevice(physicalDevice);
  Request request = NewRequest(top, IRP_MJ_POWER, minorFunction);
  request.irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  const NTSTATUS status = SendAndWait(top, request.irp);
  *nextPowerIrpStarted = request.irp->nextPowerIrpStarted;
  IoFreeIrp(request.irp);
  return status;
}

}  // namespace j6::wdm
