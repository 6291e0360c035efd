// The USB ports: "\\?\USB" (this unit as a USB device) and "\\?\USBHOST" (the host port),
// their CreateFile arguments, control codes and the device-information record.
// Every control call passes no output buffer and no overlap record.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr const char *kDevUsb = "\\\\?\\USB";
constexpr const char *kDevUsbHost = "\\\\?\\USBHOST";

// CreateFile arguments. Role detection opens the device port for read and write, shared
// with no one, as an existing device; the device side and every host-port use open it for
// reading, shared for reading, with the port's overlapped mode (flag 0x40).
constexpr uint32_t kUsbAccessRead = 0x80000000;
constexpr uint32_t kUsbShareRead = 1;
constexpr uint32_t kUsbCreateNew = 1;
constexpr uint32_t kUsbCreateTruncate = 4; // the host side of the unit-to-unit test
constexpr uint32_t kUsbFlagsPort = 0x40;

// Control codes. The receive callback goes in as the input pointer with the size 256.
constexpr uint32_t kIoctlUsbEnable = 4;      // "\\?\USB": in callback; nonzero = enabled
constexpr uint32_t kIoctlUsbDisable = 5;     // "\\?\USB": no buffers
constexpr uint32_t kIoctlUsbDevInfo = 0x101; // "\\?\USBHOST": in DgUsbDevInfo buffer (256)
constexpr uint32_t kIoctlUsbSend = 0x102;    // both: in the bytes and their count
constexpr uint32_t kIoctlUsbSetRecv = 0x103; // both: in callback, or none to remove it
constexpr uint32_t kIoctlUsbRole = 0x104;    // "\\?\USB": no buffers; see kUsbRole...
constexpr uint32_t kUsbCallbackSize = 256;
constexpr uint32_t kUsbDevInfoBufferSize = 256;

// Answers of kIoctlUsbRole.
constexpr int16_t kUsbRoleDevice = 1; // a host is connected: this unit is the device
constexpr int16_t kUsbRoleHost = 2;   // a device is connected: this unit is the host

// Cable events (DgEvent type kEvUsbCable).
constexpr uint32_t kUsbCableConnected = 45;
constexpr uint32_t kUsbCableDisconnected = 36;

// Called by the driver with a NUL-terminated buffer of the bytes received.
using DgUsbReceive = void (*)(char *pBuffer);

// The attached device's information, the first 12 bytes of the buffer of kIoctlUsbDevInfo.
struct DgUsbDevInfo {
    uint16_t wVendorId;
    uint16_t wProductId;
    uint32_t dwInterface;
    uint16_t wInReportLen;  // bytes
    uint16_t wOutReportLen; // bytes
};
static_assert(offsetof(DgUsbDevInfo, wVendorId) == 0);
static_assert(offsetof(DgUsbDevInfo, wProductId) == 2);
static_assert(offsetof(DgUsbDevInfo, dwInterface) == 4);
static_assert(offsetof(DgUsbDevInfo, wInReportLen) == 8);
static_assert(offsetof(DgUsbDevInfo, wOutReportLen) == 10);
static_assert(sizeof(DgUsbDevInfo) == 12);

// The reference test device (the dongle) has this vendor ID, whatever its product ID.
constexpr uint16_t kUsbDongleVendorId = 0x3F0;
