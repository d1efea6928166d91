#include "driver/wdm/irp.h"

#include <cstdlib>
#include <mutex>
#include <unordered_set>

#include "driver/wdm/pool.h"
#include "platform/log/log.h"

namespace j6::wdm {
namespace {

[[noreturn]] void Fatal(const char* what) {
  // The kernel stops the machine on these driver errors; the model stops the process.
  log::Error("wdm: %s", what);
  std::abort();
}

// The requests built by IoBuildDeviceIoControlRequest that have not been freed, so a thread's requests
// can be cancelled from another; a request leaves before it is freed, under the same lock.
struct ThreadedRequests {
  std::mutex lock;
  std::unordered_set<IRP*> irps;
};

ThreadedRequests& Threaded() {
  static ThreadedRequests requests;
  return requests;
}

// What the kernel's completion APC does for a request built by IoBuildDeviceIoControlRequest.
void FinishThreadedRequest(IRP* irp) {
  if (irp->UserIosb != nullptr) *irp->UserIosb = irp->IoStatus;
  if (irp->UserEvent != nullptr) KeSetEvent(irp->UserEvent);
  IoFreeIrp(irp);
}

}  // namespace

IRP* IoAllocateIrp(int8_t stackSize) {
  if (stackSize < 1) Fatal("a request needs at least one stack location");
  auto* irp = new IRP;
  irp->StackCount = stackSize;
  irp->CurrentLocation = static_cast<int8_t>(stackSize + 1);
  irp->stack = std::make_unique<IO_STACK_LOCATION[]>(static_cast<size_t>(stackSize));
  return irp;
}

void IoFreeIrp(IRP* irp) {
  if (irp->Thread != nullptr) {
    ThreadedRequests& threaded = Threaded();
    std::lock_guard guard(threaded.lock);
    threaded.irps.erase(irp);
  }
  delete irp;
}

IO_STACK_LOCATION* IoGetCurrentIrpStackLocation(IRP* irp) {
  if (irp->CurrentLocation < 1 || irp->CurrentLocation > irp->StackCount) {
    Fatal("no current stack location");
  }
  return &irp->stack[irp->CurrentLocation - 1];
}

IO_STACK_LOCATION* IoGetNextIrpStackLocation(IRP* irp) {
  if (irp->CurrentLocation < 2) Fatal("no more stack locations");
  return &irp->stack[irp->CurrentLocation - 2];
}

void IoSkipCurrentIrpStackLocation(IRP* irp) {
  ++irp->CurrentLocation;
}

void IoCopyCurrentIrpStackLocationToNext(IRP* irp) {
  const IO_STACK_LOCATION* current = IoGetCurrentIrpStackLocation(irp);
  IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
  *next = *current;
  next->CompletionRoutine = nullptr;
  next->Context = nullptr;
  next->Control = 0;
}

void IoSetCompletionRoutine(IRP* irp, PIO_COMPLETION_ROUTINE routine, void* context, bool onSuccess,
                            bool onError, bool onCancel) {
  IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
  next->CompletionRoutine = routine;
  next->Context = context;
  next->Control = 0;
  if (onSuccess) next->Control |= SL_INVOKE_ON_SUCCESS;
  if (onError) next->Control |= SL_INVOKE_ON_ERROR;
  if (onCancel) next->Control |= SL_INVOKE_ON_CANCEL;
}

void IoMarkIrpPending(IRP* irp) {
  IoGetCurrentIrpStackLocation(irp)->Control |= SL_PENDING_RETURNED;
}

NTSTATUS IoCallDriver(DEVICE_OBJECT* device, IRP* irp) {
  --irp->CurrentLocation;
  if (irp->CurrentLocation < 1) Fatal("no more stack locations");
  IO_STACK_LOCATION* location = IoGetCurrentIrpStackLocation(irp);
  location->DeviceObject = device;
  return device->DriverObject->MajorFunction[location->MajorFunction](device, irp);
}

void IoCompleteRequest(IRP* irp, int8_t /*priorityBoost*/) {
  if (irp->IoStatus.Status == STATUS_PENDING || irp->IoStatus.Status == STATUS_MORE_PROCESSING_REQUIRED) {
    Fatal("a request completed with a status that is not final");
  }
  while (irp->CurrentLocation <= irp->StackCount) {
    IO_STACK_LOCATION* location = IoGetCurrentIrpStackLocation(irp);
    irp->PendingReturned = (location->Control & SL_PENDING_RETURNED) != 0;
    const PIO_COMPLETION_ROUTINE routine = location->CompletionRoutine;
    void* const context = location->Context;
    const uint8_t control = location->Control;
    *location = IO_STACK_LOCATION{};

    // The routine runs in the location of the driver that set it, one above.
    ++irp->CurrentLocation;
    DEVICE_OBJECT* const setter =
        irp->CurrentLocation <= irp->StackCount ? IoGetCurrentIrpStackLocation(irp)->DeviceObject : nullptr;
    const NTSTATUS status = irp->IoStatus.Status;
    const bool invoke = routine != nullptr && ((NT_SUCCESS(status) && (control & SL_INVOKE_ON_SUCCESS)) ||
                                               (!NT_SUCCESS(status) && (control & SL_INVOKE_ON_ERROR)) ||
                                               (irp->Cancel && (control & SL_INVOKE_ON_CANCEL)));
    if (invoke) {
      if (routine(setter, irp, context) == STATUS_MORE_PROCESSING_REQUIRED) return;
    } else if (irp->PendingReturned && irp->CurrentLocation <= irp->StackCount) {
      IoMarkIrpPending(irp);
    }
  }
  if (irp->Thread != nullptr && irp->Thread != KeGetCurrentThread()) {
    KeInsertQueueApc(irp->Thread, [irp] { FinishThreadedRequest(irp); });
  } else {
    FinishThreadedRequest(irp);
  }
}

PDRIVER_CANCEL IoSetCancelRoutine(IRP* irp, PDRIVER_CANCEL routine) {
  return irp->CancelRoutine.exchange(routine);
}

bool IoCancelIrp(IRP* irp) {
  irp->Cancel = true;
  const PDRIVER_CANCEL routine = irp->CancelRoutine.exchange(nullptr);
  if (routine == nullptr) return false;
  routine(IoGetCurrentIrpStackLocation(irp)->DeviceObject, irp);
  return true;
}

IRP* IoBuildDeviceIoControlRequest(uint32_t ioControlCode, DEVICE_OBJECT* device, void* inputBuffer,
                                   uint32_t inputLength, void* outputBuffer, uint32_t outputLength,
                                   bool internal, KEVENT* event, IO_STATUS_BLOCK* iosb) {
  if (ConsumeIrpBuildFailure()) return nullptr;
  IRP* irp = IoAllocateIrp(device->StackSize);
  irp->UserEvent = event;
  irp->UserIosb = iosb;
  irp->Thread = KeGetCurrentThread();
  {
    ThreadedRequests& threaded = Threaded();
    std::lock_guard guard(threaded.lock);
    threaded.irps.insert(irp);
  }
  irp->UserBuffer = outputBuffer;
  IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = internal ? IRP_MJ_INTERNAL_DEVICE_CONTROL : IRP_MJ_DEVICE_CONTROL;
  next->Parameters.DeviceIoControl.IoControlCode = ioControlCode;
  next->Parameters.DeviceIoControl.InputBufferLength = inputLength;
  next->Parameters.DeviceIoControl.OutputBufferLength = outputLength;
  next->Parameters.DeviceIoControl.Type3InputBuffer = inputBuffer;
  return irp;
}

void IoCancelThreadIo(KTHREAD* thread) {
  ThreadedRequests& threaded = Threaded();
  // Held while cancelling: a request completed by its cancel is freed on its own thread, which waits here
  // until the walk is done, so none is touched after it is freed.
  std::lock_guard guard(threaded.lock);
  for (IRP* irp : threaded.irps) {
    if (irp->Thread == thread) IoCancelIrp(irp);
  }
}

void PoStartNextPowerIrp(IRP* irp) {
  irp->nextPowerIrpStarted = true;
}

NTSTATUS PoCallDriver(DEVICE_OBJECT* device, IRP* irp) {
  return IoCallDriver(device, irp);
}

}  // namespace j6::wdm
