// The kernel model: completion routines, pending and cancelled requests, events with time-outs, and the
// bottom of a keyboard's stack executing URBs on a USB device.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "driver/wdm/io_requests.h"
#include "driver/wdm/usb_physical_device.h"
#include "driver/wdm/wdm.h"
#include "tests/driver/fake_usb_device.h"
#include "tests/support/doubles/manual_clock.h"

namespace j6 {
namespace {

using namespace wdm;

// A two-device stack of a test driver: the top passes each request down with a completion routine, the
// bottom completes it as the script says.
struct Script {
  NTSTATUS status = STATUS_SUCCESS;
  bool markCancelled = false;
  bool pend = false;
  bool onSuccess = false;
  bool onError = false;
  bool onCancel = false;
  uintptr_t information = 0;  // the bytes the bottom reports, whatever its buffer holds

  bool invoked = false;
  DEVICE_OBJECT* routineDevice = nullptr;
  bool pendingReturned = false;
  std::atomic<IRP*> held{nullptr};
};
Script* g_script = nullptr;

NTSTATUS Observe(DEVICE_OBJECT* device, IRP* irp, void* /*context*/) {
  g_script->invoked = true;
  g_script->routineDevice = device;
  g_script->pendingReturned = irp->PendingReturned;
  if (irp->PendingReturned) IoMarkIrpPending(irp);
  return STATUS_SUCCESS;
}

NTSTATUS TestDispatch(DEVICE_OBJECT* device, IRP* irp) {
  auto* lower = *static_cast<DEVICE_OBJECT**>(device->DeviceExtension);
  if (lower != nullptr) {
    IoCopyCurrentIrpStackLocationToNext(irp);
    IoSetCompletionRoutine(irp, &Observe, nullptr, g_script->onSuccess, g_script->onError,
                           g_script->onCancel);
    return IoCallDriver(lower, irp);
  }
  if (g_script->markCancelled) irp->Cancel = true;
  if (g_script->pend) {
    IoMarkIrpPending(irp);
    g_script->held = irp;
    return STATUS_PENDING;
  }
  // The bottom's answer fills its whole system buffer.
  if (irp->AssociatedIrp.SystemBuffer != nullptr) {
    const IO_STACK_LOCATION* location = IoGetCurrentIrpStackLocation(irp);
    const uint32_t size = location->MajorFunction == IRP_MJ_READ
                              ? location->Parameters.Read.Length
                              : std::max(location->Parameters.DeviceIoControl.InputBufferLength,
                                         location->Parameters.DeviceIoControl.OutputBufferLength);
    std::memset(irp->AssociatedIrp.SystemBuffer, 0xA5, size);
  }
  irp->IoStatus.Information = g_script->information;
  irp->IoStatus.Status = g_script->status;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return g_script->status;
}

NTSTATUS TestDriverEntry(DRIVER_OBJECT* driver, std::string_view /*registryPath*/) {
  for (auto& dispatch : driver->MajorFunction) dispatch = &TestDispatch;
  return STATUS_SUCCESS;
}

class TwoDeviceStack {
 public:
  TwoDeviceStack() {
    static DRIVER_OBJECT* driver = [] {
      DRIVER_OBJECT* created = nullptr;
      IoCreateDriver("\\Driver\\wdmtest", &TestDriverEntry, &created);
      return created;
    }();
    IoCreateDevice(driver, sizeof(DEVICE_OBJECT*), "", FILE_DEVICE_UNKNOWN, 0, false, &m_bottom);
    IoCreateDevice(driver, sizeof(DEVICE_OBJECT*), "", FILE_DEVICE_UNKNOWN, 0, false, &m_top);
    *static_cast<DEVICE_OBJECT**>(m_top->DeviceExtension) = IoAttachDeviceToDeviceStack(m_top, m_bottom);
  }
  ~TwoDeviceStack() {
    IoDetachDevice(m_bottom);
    IoDeleteDevice(m_top);
    IoDeleteDevice(m_bottom);
  }
  TwoDeviceStack(const TwoDeviceStack&) = delete;
  TwoDeviceStack& operator=(const TwoDeviceStack&) = delete;

  DEVICE_OBJECT* Top() const { return m_top; }

  NTSTATUS Read() {
    uint8_t buffer[1];
    uint32_t bytes = 0;
    return IoSendRead(m_top, buffer, sizeof buffer, &bytes);
  }

 private:
  DEVICE_OBJECT* m_bottom = nullptr;
  DEVICE_OBJECT* m_top = nullptr;
};

struct RoutineCase {
  const char* name;
  NTSTATUS status;
  bool cancelled;
  bool onSuccess, onError, onCancel;
  bool invoked;
};

TEST(WdmCompletion, RoutinesRunForTheOutcomesTheyAskFor) {
  const RoutineCase cases[] = {
      {"success, asked for success", STATUS_SUCCESS, false, true, false, false, true},
      {"success, asked for errors only", STATUS_SUCCESS, false, false, true, true, false},
      {"error, asked for errors", STATUS_UNSUCCESSFUL, false, false, true, false, true},
      {"error, asked for success only", STATUS_UNSUCCESSFUL, false, true, false, false, false},
      {"cancelled success, asked for cancel", STATUS_SUCCESS, true, false, false, true, true},
      {"information counts as success", MakeStatus(0x40000000), false, true, false, false, true},
      {"warning counts as error", MakeStatus(0x80000005), false, false, true, false, true},
  };
  TwoDeviceStack stack;
  for (const RoutineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Script script;
    script.status = c.status;
    script.markCancelled = c.cancelled;
    script.onSuccess = c.onSuccess;
    script.onError = c.onError;
    script.onCancel = c.onCancel;
    g_script = &script;
    EXPECT_EQ(stack.Read(), c.status);
    EXPECT_EQ(script.invoked, c.invoked);
    if (c.invoked) {
      EXPECT_EQ(script.routineDevice, stack.Top());  // the device of the driver that set it
    }
  }
}

TEST(WdmBufferedRequests, TheCallerGetsWhatTheDriverReportedWithinItsRoomAndNothingAfterAnError) {
  struct Case {
    const char* name;
    bool read;  // else a device control with 8 bytes in and room for 4 out
    NTSTATUS status;
    uintptr_t information;
    uint32_t moved;
  };
  const Case cases[] = {
      {"read, fewer bytes than room", true, STATUS_SUCCESS, 2, 2},
      {"read, more bytes reported than room", true, STATUS_SUCCESS, 100, 4},
      {"read, a warning still brings its bytes", true, MakeStatus(0x80000005), 3, 3},
      {"read, an error brings none", true, STATUS_UNSUCCESSFUL, 4, 0},
      {"control, fewer bytes than room", false, STATUS_SUCCESS, 3, 3},
      {"control, the input's size is not room for output", false, STATUS_SUCCESS, 8, 4},
      {"control, an error brings none", false, STATUS_UNSUCCESSFUL, 4, 0},
  };
  TwoDeviceStack stack;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script script;
    script.status = c.status;
    script.information = c.information;
    g_script = &script;
    const uint8_t input[8] = {};
    uint8_t output[8] = {};  // room for 4; the rest must stay as it is
    uint32_t moved = 99;
    EXPECT_EQ(c.read ? IoSendRead(stack.Top(), output, 4, &moved)
                     : IoSendDeviceControl(stack.Top(), 0x220003, input, sizeof input, output, 4, &moved),
              c.status);
    EXPECT_EQ(moved, c.moved);
    for (uint32_t i = 0; i < sizeof output; ++i) EXPECT_EQ(output[i], i < c.moved ? 0xA5 : 0) << i;
  }
}

TEST(WdmCompletion, APendingRequestReportsItselfPendingToTheRoutinesAbove) {
  TwoDeviceStack stack;
  for (const bool pend : {false, true}) {
    Script script;
    script.pend = pend;
    script.onSuccess = true;
    g_script = &script;
    NTSTATUS status = STATUS_PENDING;
    std::thread sender([&] { status = stack.Read(); });
    if (pend) {
      while (script.held == nullptr) std::this_thread::yield();
      std::thread([&] {
        IRP* irp = script.held;
        irp->IoStatus.Status = STATUS_SUCCESS;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
      }).join();
    }
    sender.join();
    EXPECT_EQ(status, STATUS_SUCCESS);
    EXPECT_EQ(script.pendingReturned, pend);
  }
}

TEST(WdmCompletion, ARequestCompletedElsewhereIsFreedOnlyDuringItsBuildersWait) {
  TwoDeviceStack stack;
  Script script;
  script.pend = true;
  g_script = &script;
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, false);
  IO_STATUS_BLOCK ioStatus{STATUS_PENDING, 0};
  IRP* irp =
      IoBuildDeviceIoControlRequest(0x220003, stack.Top(), nullptr, 0, nullptr, 0, true, &event, &ioStatus);
  ASSERT_EQ(IoCallDriver(stack.Top(), irp), STATUS_PENDING);

  // Completed on another thread while the builder is busy elsewhere, as after a wait that timed out.
  std::thread([&] {
    IRP* held = script.held;
    held->IoStatus.Status = STATUS_SUCCESS;
    IoCompleteRequest(held, IO_NO_INCREMENT);
  }).join();
  EXPECT_EQ(ioStatus.Status, STATUS_PENDING);
  EXPECT_EQ(KeReadStateEvent(&event), 0);
  EXPECT_FALSE(IoCancelIrp(irp));  // still a valid request, no longer cancellable

  EXPECT_EQ(KeWaitForSingleObject(&event, nullptr), STATUS_SUCCESS);
  EXPECT_EQ(ioStatus.Status, STATUS_SUCCESS);
}

TEST(WdmDriverObject, ExtensionsAreZeroedAndKeptPerDriverAndPerAddress) {
  DRIVER_OBJECT first;
  DRIVER_OBJECT second;
  const char idA = 0;
  const char idB = 0;
  void* a = nullptr;
  ASSERT_EQ(IoAllocateDriverObjectExtension(&first, &idA, 24, &a), STATUS_SUCCESS);
  ASSERT_NE(a, nullptr);
  const auto* bytes = static_cast<const uint8_t*>(a);
  EXPECT_TRUE(std::all_of(bytes, bytes + 24, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(IoGetDriverObjectExtension(&first, &idA), a);
  EXPECT_EQ(IoGetDriverObjectExtension(&first, &idB), nullptr);
  EXPECT_EQ(IoGetDriverObjectExtension(&second, &idA), nullptr);

  void* again = &first;
  EXPECT_EQ(IoAllocateDriverObjectExtension(&first, &idA, 24, &again), STATUS_OBJECT_NAME_COLLISION);
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(IoGetDriverObjectExtension(&first, &idA), a);

  void* b = nullptr;
  ASSERT_EQ(IoAllocateDriverObjectExtension(&second, &idA, 24, &b), STATUS_SUCCESS);
  EXPECT_NE(b, a);
  EXPECT_EQ(IoGetDriverObjectExtension(&second, &idA), b);
}

TEST(WdmEvents, NotificationAndSynchronizationEventsReleaseAsTheirTypeSays) {
  KEVENT notification;
  KeInitializeEvent(&notification, NotificationEvent, false);
  KEVENT synchronization;
  KeInitializeEvent(&synchronization, SynchronizationEvent, false);
  const LARGE_INTEGER poll{0};

  std::atomic<int> released{0};
  std::thread a([&] {
    KeWaitForSingleObject(&notification, nullptr);
    ++released;
  });
  std::thread b([&] {
    KeWaitForSingleObject(&notification, nullptr);
    ++released;
  });
  KeSetEvent(&notification);
  a.join();
  b.join();
  EXPECT_EQ(released, 2);
  EXPECT_EQ(KeWaitForSingleObject(&notification, &poll), STATUS_SUCCESS);  // stays signalled
  KeClearEvent(&notification);
  EXPECT_EQ(KeWaitForSingleObject(&notification, &poll), STATUS_TIMEOUT);

  KeSetEvent(&synchronization);
  EXPECT_EQ(KeWaitForSingleObject(&synchronization, &poll), STATUS_SUCCESS);
  EXPECT_EQ(KeWaitForSingleObject(&synchronization, &poll), STATUS_TIMEOUT);  // reset by the wait
}

TEST(WdmEvents, TimeOutsAreRelativeWhenNegativeAndAbsoluteWhenPositive) {
  ManualClock clock;
  ScopedClock useIt(clock);
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, false);
  NTSTATUS status = STATUS_PENDING;
  std::thread waiter([&] {
    const LARGE_INTEGER relative{-2'000'000};  // 200 ms
    status = KeWaitForSingleObject(&event, &relative);
  });
  ASSERT_TRUE(clock.AwaitTimedWaits(1));
  EXPECT_EQ(clock.Waits().front(), Deadline::At(clock.Now() + std::chrono::milliseconds(200)));
  clock.Advance(std::chrono::milliseconds(199));
  ASSERT_TRUE(clock.AwaitTimedWaits(1));  // not yet
  clock.Advance(std::chrono::milliseconds(1));
  waiter.join();
  EXPECT_EQ(status, STATUS_TIMEOUT);

  const LARGE_INTEGER past{1};  // 1601: already passed, so the wait only looks
  EXPECT_EQ(KeWaitForSingleObject(&event, &past), STATUS_TIMEOUT);
  KeSetEvent(&event);
  EXPECT_EQ(KeWaitForSingleObject(&event, &past), STATUS_SUCCESS);
}

TEST(WdmInterlocked, CountsFromManyThreadsAddUp) {
  int32_t count = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        InterlockedIncrement(&count);
        InterlockedIncrement(&count);
        InterlockedDecrement(&count);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(count, 40000);
}

// The bottom of a keyboard's stack over a fake USB device, on a clock that moves only when a test moves
// it (from before the device's worker starts until after it ends).
class UsbPhysicalDeviceTest : public ::testing::Test {
 protected:
  ManualClock clock;
  ScopedClock useClock{clock};

  void SetUp() override {
    m_usb = std::make_shared<test::FakeUsbDevice>();
    ASSERT_EQ(CreateUsbPhysicalDevice(m_usb, &m_pdo), STATUS_SUCCESS);
  }
  void TearDown() override { DeleteUsbPhysicalDevice(m_pdo); }

  // A request as a client driver builds it for a URB, with its event and status block.
  struct Request {
    KEVENT event;
    IO_STATUS_BLOCK ioStatus;
    IRP* irp = nullptr;
  };
  void Build(Request& request, void* urb) {
    KeInitializeEvent(&request.event, NotificationEvent, false);
    request.irp = IoBuildDeviceIoControlRequest(IOCTL_INTERNAL_USB_SUBMIT_URB, m_pdo, nullptr, 0, nullptr, 0,
                                                true, &request.event, &request.ioStatus);
    IoGetNextIrpStackLocation(request.irp)->Parameters.Others.Argument1 = urb;
  }

  // As a client driver submits a URB: built request, wait for it.
  NTSTATUS Submit(void* urb) {
    Request request;
    Build(request, urb);
    const NTSTATUS status = IoCallDriver(m_pdo, request.irp);
    if (status != STATUS_PENDING) return status;
    KeWaitForSingleObject(&request.event, nullptr);
    return request.ioStatus.Status;
  }

  static URB_CONTROL_VENDOR_OR_CLASS_REQUEST VendorUrb(bool in, uint8_t request, uint16_t value, void* buffer,
                                                       uint32_t length) {
    URB_CONTROL_VENDOR_OR_CLASS_REQUEST urb;
    std::memset(&urb, 0, sizeof urb);
    urb.Hdr.Length = sizeof urb;
    urb.Hdr.Function = URB_FUNCTION_VENDOR_DEVICE;
    urb.TransferFlags = in ? USBD_TRANSFER_DIRECTION_IN : 0;
    urb.TransferBuffer = buffer;
    urb.TransferBufferLength = length;
    urb.Request = request;
    urb.Value = value;
    urb.Index = 0;
    return urb;
  }

  std::shared_ptr<test::FakeUsbDevice> m_usb;
  DEVICE_OBJECT* m_pdo = nullptr;
};

TEST_F(UsbPhysicalDeviceTest, UrbsBecomeControlTransfers) {
  uint8_t out[3] = {1, 2, 3};
  auto write = VendorUrb(false, 5, 0x0102, out, sizeof out);
  EXPECT_EQ(Submit(&write), STATUS_SUCCESS);
  EXPECT_EQ(write.Hdr.Status, USBD_STATUS_SUCCESS);

  m_usb->SetAnswer({9, 8, 7, 6});
  uint8_t in[4] = {};
  auto read = VendorUrb(true, 6, 5, in, sizeof in);
  EXPECT_EQ(Submit(&read), STATUS_SUCCESS);
  EXPECT_EQ(in[0], 9);
  EXPECT_EQ(in[3], 6);

  auto bare = VendorUrb(false, 12, 8, nullptr, 0);
  EXPECT_EQ(Submit(&bare), STATUS_SUCCESS);

  uint8_t descriptor[18] = {};
  URB_CONTROL_DESCRIPTOR_REQUEST get;
  std::memset(&get, 0, sizeof get);
  get.Hdr.Length = sizeof get;
  get.Hdr.Function = URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE;
  get.DescriptorType = USB_DEVICE_DESCRIPTOR_TYPE;
  get.TransferBuffer = descriptor;
  get.TransferBufferLength = sizeof descriptor;
  m_usb->SetAnswer({18, 1, 0, 2});
  EXPECT_EQ(Submit(&get), STATUS_SUCCESS);
  EXPECT_EQ(get.TransferBufferLength, 4u);  // what the device actually sent
  EXPECT_EQ(descriptor[0], 18);

  const auto calls = m_usb->Calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].setup.requestType, 0x40);
  EXPECT_EQ(calls[0].setup.request, 5);
  EXPECT_EQ(calls[0].setup.value, 0x0102);
  EXPECT_EQ(calls[0].setup.length, 3);
  EXPECT_EQ(calls[0].data, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(calls[1].setup.requestType, 0xC0);
  EXPECT_EQ(calls[1].setup.value, 5);
  EXPECT_EQ(calls[2].setup.length, 0);
  EXPECT_EQ(calls[3].setup.requestType, 0x80);
  EXPECT_EQ(calls[3].setup.request, 6);
  EXPECT_EQ(calls[3].setup.value, 0x0100);
  EXPECT_EQ(calls[3].setup.length, 18);
  // A caller that waits without limit leaves the bus its own.
  EXPECT_EQ(calls[3].deadline, Deadline::At(clock.Now() + kUsbControlTimeout));
}

TEST_F(UsbPhysicalDeviceTest, BusErrorsAndMalformedUrbsGiveTheirStatuses) {
  uint8_t in[2] = {};
  // A read answered short fails, unless its URB allows a short answer.
  m_usb->SetAnswer({7});
  in[1] = 0xEE;
  auto shortRead = VendorUrb(true, 2, 0, in, sizeof in);
  EXPECT_EQ(Submit(&shortRead), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(shortRead.Hdr.Status, USBD_STATUS_DATA_UNDERRUN);
  EXPECT_EQ(shortRead.TransferBufferLength, 0u);
  auto shortAllowed = VendorUrb(true, 2, 0, in, sizeof in);
  shortAllowed.TransferFlags |= USBD_SHORT_TRANSFER_OK;
  EXPECT_EQ(Submit(&shortAllowed), STATUS_SUCCESS);
  EXPECT_EQ(shortAllowed.TransferBufferLength, 1u);
  EXPECT_EQ(in[0], 7);
  EXPECT_EQ(in[1], 0xEE);

  m_usb->SetResult(usb::kUsbErrorPipe);
  auto stalled = VendorUrb(true, 99, 0, in, sizeof in);
  EXPECT_EQ(Submit(&stalled), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(stalled.Hdr.Status, USBD_STATUS_STALL_PID);

  m_usb->SetResult(usb::kUsbErrorNoDevice);
  auto gone = VendorUrb(true, 2, 0, in, sizeof in);
  EXPECT_EQ(Submit(&gone), STATUS_DEVICE_NOT_CONNECTED);

  auto wrongLength = VendorUrb(true, 2, 0, in, sizeof in);
  wrongLength.Hdr.Length = 100;
  EXPECT_EQ(Submit(&wrongLength), STATUS_INVALID_PARAMETER);
  auto noBuffer = VendorUrb(false, 1, 0, nullptr, 608);
  EXPECT_EQ(Submit(&noBuffer), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(Submit(nullptr), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(m_usb->Calls().size(), 4u);
}

// The builder's wait carries the transfer out: a cancel from another thread ends it there.
TEST_F(UsbPhysicalDeviceTest, CancelEndsATransferInFlightAndTheNextOneWorks) {
  m_usb->Hold(true);
  uint8_t in[8] = {};
  auto urb = VendorUrb(true, 2, 0, in, sizeof in);
  std::atomic<IRP*> submitted{nullptr};
  NTSTATUS status = STATUS_PENDING;
  USBD_STATUS usbdStatus = USBD_STATUS_SUCCESS;
  std::thread caller([&] {
    Request request;
    Build(request, &urb);
    IRP* irp = request.irp;
    submitted = irp;
    ASSERT_EQ(IoCallDriver(m_pdo, irp), STATUS_PENDING);
    EXPECT_EQ(KeWaitForSingleObject(&request.event, nullptr), STATUS_SUCCESS);
    status = request.ioStatus.Status;
    usbdStatus = urb.Hdr.Status;
  });
  m_usb->WaitUntilHeld();  // the request cannot complete while held, so it is still there to cancel
  EXPECT_TRUE(IoCancelIrp(submitted));
  caller.join();
  EXPECT_EQ(status, STATUS_CANCELLED);
  EXPECT_EQ(usbdStatus, USBD_STATUS_CANCELED);
  EXPECT_EQ(m_usb->Cancels(), 1);

  m_usb->Hold(false);
  m_usb->SetAnswer({4, 5});
  auto next = VendorUrb(true, 2, 0, in, 2);
  EXPECT_EQ(Submit(&next), STATUS_SUCCESS);
  EXPECT_EQ(in[0], 4);
}

// A caller that stops waiting before the device answers (as a driver after its own time-out) finds its
// request still pending, for its cancel; the transfer is not sent again.
TEST_F(UsbPhysicalDeviceTest, AWaitThatEndsFirstLeavesTheRequestPendingForItsCancel) {
  m_usb->Hold(true);
  uint8_t in[8] = {};
  auto urb = VendorUrb(true, 2, 0, in, sizeof in);
  const LARGE_INTEGER shortWait{-500'000};  // 50 ms
  Request request;
  Build(request, &urb);
  ASSERT_EQ(IoCallDriver(m_pdo, request.irp), STATUS_PENDING);
  // The transfer runs in the wait, bounded by it; the test moves the clock past it.
  const Deadline waitEnds = Deadline::At(clock.Now() + std::chrono::milliseconds(50));
  std::thread timer([&] {
    ASSERT_TRUE(clock.AwaitWait(waitEnds));
    clock.Advance(std::chrono::milliseconds(50));
  });
  EXPECT_EQ(KeWaitForSingleObject(&request.event, &shortWait), STATUS_TIMEOUT);
  timer.join();
  EXPECT_EQ(m_usb->Calls().back().deadline, waitEnds);

  EXPECT_TRUE(IoCancelIrp(request.irp));
  EXPECT_EQ(KeWaitForSingleObject(&request.event, nullptr), STATUS_SUCCESS);
  EXPECT_EQ(request.ioStatus.Status, STATUS_CANCELLED);
  EXPECT_EQ(urb.Hdr.Status, USBD_STATUS_CANCELED);
  EXPECT_EQ(m_usb->Calls().size(), 1u);

  // One nobody cancels ends at the bus's own limit, counted from when its transfer began.
  Request forgotten;
  Build(forgotten, &urb);
  ASSERT_EQ(IoCallDriver(m_pdo, forgotten.irp), STATUS_PENDING);
  const SteadyTime start = clock.Now();
  std::atomic<bool> waitEnded{false};
  std::thread expiry([&] {
    ASSERT_TRUE(clock.AwaitWait(Deadline::At(start + std::chrono::milliseconds(50))));
    clock.Advance(std::chrono::milliseconds(50));
    while (!waitEnded) std::this_thread::yield();
    ASSERT_TRUE(clock.AwaitWait(Deadline::At(start + kUsbControlTimeout)));  // the device's worker
    clock.Advance(kUsbControlTimeout);
  });
  EXPECT_EQ(KeWaitForSingleObject(&forgotten.event, &shortWait), STATUS_TIMEOUT);
  waitEnded = true;
  EXPECT_EQ(KeWaitForSingleObject(&forgotten.event, nullptr), STATUS_SUCCESS);
  expiry.join();
  EXPECT_EQ(forgotten.ioStatus.Status, STATUS_IO_TIMEOUT);
  EXPECT_EQ(urb.Hdr.Status, USBD_STATUS_TIMEOUT);
  EXPECT_EQ(m_usb->Calls().size(), 2u);
}

// A cancel that comes just as the device answers, as after a driver's time-out: whichever of the two takes
// the request completes it, and the other never touches it again, since a cancelled request is freed by
// its builder as soon as it is completed. Sanitizer builds see any touch as a use after free. The request
// is sent from another thread than its builder's, so the device's worker carries it out.
TEST_F(UsbPhysicalDeviceTest, ACancelRacingTheAnswerLeavesTheRequestToOneOfThem) {
  uint8_t in[2] = {};
  m_usb->SetAnswer({1, 2});  // the whole read, so the answer is a success
  int cancelled = 0;
  // How long the cancel waits after the answer is released; steered to where the outcome flips, which is
  // where the worker hands the request from the device to its completion.
  int delay = 0;
  for (int round = 0; round < 2000; ++round) {
    m_usb->Hold(true);
    auto urb = VendorUrb(true, 2, 0, in, sizeof in);
    Request request;
    Build(request, &urb);
    std::thread([&] { ASSERT_EQ(IoCallDriver(m_pdo, request.irp), STATUS_PENDING); }).join();
    m_usb->WaitUntilHeld();
    m_usb->Hold(false);
    std::atomic<int> spin{0};
    while (spin.fetch_add(1, std::memory_order_relaxed) < delay) {
    }
    IoCancelIrp(request.irp);
    ASSERT_EQ(KeWaitForSingleObject(&request.event, nullptr), STATUS_SUCCESS);
    const NTSTATUS status = request.ioStatus.Status;
    ASSERT_TRUE(status == STATUS_SUCCESS || status == STATUS_CANCELLED) << status;
    const bool wasCancelled = status == STATUS_CANCELLED;
    cancelled += wasCancelled ? 1 : 0;
    const int step = 1 + delay / 16 + round % 3;
    delay = std::clamp(wasCancelled ? delay + step : delay - step, 0, 1'000'000);
  }
  // Both outcomes happened, so the boundary between them was crossed.
  EXPECT_GT(cancelled, 0);
  EXPECT_LT(cancelled, 2000);
}

TEST_F(UsbPhysicalDeviceTest, RemovalFailsWhatIsQueuedOrRunningAndEverythingAfter) {
  m_usb->Hold(true);
  NTSTATUS first = STATUS_PENDING;
  NTSTATUS second = STATUS_PENDING;
  uint8_t a[1] = {};
  uint8_t b[1] = {};
  auto urbA = VendorUrb(true, 8, 0, a, 1);
  auto urbB = VendorUrb(true, 10, 0, b, 1);
  std::thread runningRequest([&] { first = Submit(&urbA); });
  m_usb->WaitUntilHeld();
  std::atomic<bool> queued{false};
  std::thread queuedRequest([&] {
    Request request;
    Build(request, &urbB);
    EXPECT_EQ(IoCallDriver(m_pdo, request.irp), STATUS_PENDING);  // the pipe is busy: it waits its turn
    queued = true;
    KeWaitForSingleObject(&request.event, nullptr);
    second = request.ioStatus.Status;
  });
  while (!queued) std::this_thread::yield();

  EXPECT_EQ(IoSendPnp(m_pdo, IRP_MN_REMOVE_DEVICE), STATUS_SUCCESS);
  runningRequest.join();
  queuedRequest.join();
  EXPECT_EQ(first, STATUS_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(second, STATUS_DEVICE_NOT_CONNECTED);

  auto late = VendorUrb(true, 8, 0, a, 1);
  EXPECT_EQ(Submit(&late), STATUS_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(m_usb->Calls().size(), 1u);
}

}  // namespace
}  // namespace j6
