// I/O request packets: stack locations, passing a request down a device stack, completion routines,
// pending requests and cancellation.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "driver/wdm/device_object.h"
#include "driver/wdm/dispatcher.h"

namespace j6::wdm {

inline constexpr uint8_t IRP_MJ_CREATE = 0x00;
inline constexpr uint8_t IRP_MJ_CLOSE = 0x02;
inline constexpr uint8_t IRP_MJ_READ = 0x03;
inline constexpr uint8_t IRP_MJ_WRITE = 0x04;
inline constexpr uint8_t IRP_MJ_DEVICE_CONTROL = 0x0e;
inline constexpr uint8_t IRP_MJ_INTERNAL_DEVICE_CONTROL = 0x0f;
inline constexpr uint8_t IRP_MJ_CLEANUP = 0x12;
inline constexpr uint8_t IRP_MJ_POWER = 0x16;
inline constexpr uint8_t IRP_MJ_SYSTEM_CONTROL = 0x17;
inline constexpr uint8_t IRP_MJ_PNP = 0x1b;

inline constexpr uint8_t IRP_MN_START_DEVICE = 0x00;
inline constexpr uint8_t IRP_MN_REMOVE_DEVICE = 0x02;
inline constexpr uint8_t IRP_MN_STOP_DEVICE = 0x04;
inline constexpr uint8_t IRP_MN_QUERY_CAPABILITIES = 0x09;

inline constexpr uint8_t IRP_MN_WAIT_WAKE = 0x00;
inline constexpr uint8_t IRP_MN_POWER_SEQUENCE = 0x01;
inline constexpr uint8_t IRP_MN_SET_POWER = 0x02;
inline constexpr uint8_t IRP_MN_QUERY_POWER = 0x03;

// IO_STACK_LOCATION::Control
inline constexpr uint8_t SL_PENDING_RETURNED = 0x01;
inline constexpr uint8_t SL_INVOKE_ON_CANCEL = 0x20;
inline constexpr uint8_t SL_INVOKE_ON_SUCCESS = 0x40;
inline constexpr uint8_t SL_INVOKE_ON_ERROR = 0x80;

inline constexpr int8_t IO_NO_INCREMENT = 0;

struct IO_STATUS_BLOCK {
  NTSTATUS Status = STATUS_SUCCESS;
  uintptr_t Information = 0;
};

using PIO_COMPLETION_ROUTINE = NTSTATUS (*)(DEVICE_OBJECT* device, IRP* irp, void* context);
// Called by IoCancelIrp for the owner of a pending request. Unlike the kernel's, it runs without a
// global cancel lock: the owner synchronises with its own lock.
using PDRIVER_CANCEL = void (*)(DEVICE_OBJECT* device, IRP* irp);

struct IO_STACK_LOCATION {
  uint8_t MajorFunction = 0;
  uint8_t MinorFunction = 0;
  uint8_t Flags = 0;
  uint8_t Control = 0;
  // The kernel overlays these; separate fields keep the model free of type punning.
  struct {
    struct {
      uint32_t OutputBufferLength = 0;
      uint32_t InputBufferLength = 0;
      uint32_t IoControlCode = 0;
      void* Type3InputBuffer = nullptr;
    } DeviceIoControl;
    struct {
      uint32_t Length = 0;
      int64_t ByteOffset = 0;
    } Read;
    struct {
      void* Argument1 = nullptr;
      void* Argument2 = nullptr;
      void* Argument3 = nullptr;
      void* Argument4 = nullptr;
    } Others;
  } Parameters;
  DEVICE_OBJECT* DeviceObject = nullptr;
  PIO_COMPLETION_ROUTINE CompletionRoutine = nullptr;
  void* Context = nullptr;
};

struct IRP {
  IO_STATUS_BLOCK IoStatus;
  struct {
    void* SystemBuffer = nullptr;
  } AssociatedIrp;
  void* UserBuffer = nullptr;
  bool PendingReturned = false;
  std::atomic<bool> Cancel{false};
  std::atomic<PDRIVER_CANCEL> CancelRoutine{nullptr};
  int8_t StackCount = 0;
  int8_t CurrentLocation = 0;  // StackCount + 1 until the request is first sent
  // Requests built by IoBuildDeviceIoControlRequest report here and are freed on the thread that built
  // them, during its wait, so that thread can still cancel a request that has just completed.
  IO_STATUS_BLOCK* UserIosb = nullptr;
  KEVENT* UserEvent = nullptr;
  KTHREAD* Thread = nullptr;
  bool nextPowerIrpStarted = false;  // PoStartNextPowerIrp was called

  std::unique_ptr<IO_STACK_LOCATION[]> stack;
};

IRP* IoAllocateIrp(int8_t stackSize);
void IoFreeIrp(IRP* irp);

IO_STACK_LOCATION* IoGetCurrentIrpStackLocation(IRP* irp);
IO_STACK_LOCATION* IoGetNextIrpStackLocation(IRP* irp);
void IoSkipCurrentIrpStackLocation(IRP* irp);
void IoCopyCurrentIrpStackLocationToNext(IRP* irp);
void IoSetCompletionRoutine(IRP* irp, PIO_COMPLETION_ROUTINE routine, void* context, bool onSuccess,
                            bool onError, bool onCancel);
void IoMarkIrpPending(IRP* irp);

NTSTATUS IoCallDriver(DEVICE_OBJECT* device, IRP* irp);
// Runs the completion routines from the current location upwards; a routine that returns
// STATUS_MORE_PROCESSING_REQUIRED takes the request back and stops the walk.
void IoCompleteRequest(IRP* irp, int8_t priorityBoost);

PDRIVER_CANCEL IoSetCancelRoutine(IRP* irp, PDRIVER_CANCEL routine);
// Marks the request cancelled and calls its cancel routine when one is set; true when one was.
bool IoCancelIrp(IRP* irp);

// A device-control request for device whose completion fills iosb and signals event. The buffers are
// handed over as they are; internal selects IRP_MJ_INTERNAL_DEVICE_CONTROL. Null when the request
// cannot be allocated.
IRP* IoBuildDeviceIoControlRequest(uint32_t ioControlCode, DEVICE_OBJECT* device, void* inputBuffer,
                                   uint32_t inputLength, void* outputBuffer, uint32_t outputLength,
                                   bool internal, KEVENT* event, IO_STATUS_BLOCK* iosb);

// Cancels every request built by IoBuildDeviceIoControlRequest on thread that is still outstanding, as
// the I/O manager does when the caller those requests were made for has gone away. From another thread
// than the one named.
void IoCancelThreadIo(KTHREAD* thread);

void PoStartNextPowerIrp(IRP* irp);
NTSTATUS PoCallDriver(DEVICE_OBJECT* device, IRP* irp);

}  // namespace j6::wdm
