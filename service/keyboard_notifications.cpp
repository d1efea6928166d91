#include "service/keyboard_notifications.h"

#include <QMetaObject>

namespace j6 {

std::unique_ptr<CKeyboardNotifications> CKeyboardNotifications::Register(usb::IUsbBus& bus,
                                                                         DeviceChangeHandler handler,
                                                                         std::string* error) {
  std::unique_ptr<CKeyboardNotifications> notifications(new CKeyboardNotifications);
  QObject* receiver = &notifications->m_receiver;
  auto shared = std::make_shared<const DeviceChangeHandler>(std::move(handler));
  notifications->m_watch = bus.Watch(
      [receiver, shared, removals = notifications->m_removals](usb::UsbChange change,
                                                               const usb::UsbDeviceInfo& device) {
        if (change == usb::UsbChange::Removal && usb::HasKeyboardIdentity(device.usbInterfaceName))
          ++*removals;
        const uint32_t event =
            change == usb::UsbChange::Arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
        DeviceInterfaceBroadcast header{DBT_DEVTYP_DEVICEINTERFACE,
                                        std::string(usb::kUsbDeviceInterfaceClass), device.usbInterfaceName};
        QMetaObject::invokeMethod(
            receiver, [shared, event, header] { (*shared)(event, header); }, Qt::QueuedConnection);
      },
      /*reportPresent=*/true, error);
  if (!notifications->m_watch) return nullptr;
  return notifications;
}

CKeyboardNotifications::~CKeyboardNotifications() {
  m_watch.reset();
}

}  // namespace j6
