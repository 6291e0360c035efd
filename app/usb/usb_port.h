// Small helpers shared by the USB tests: opening the ports, the control calls with the
// buffers the driver expects, and the any-key check of the tests' waits.
#pragma once

#include <cstdint>

#include "platform/sdklib.h"
#include "platform/usb.h"

bool DgUsbOpenFailed(DgHandle h); // 0 or (DgHandle)-1

// "\\?\USB" for role detection (read and write, not shared, existing device).
DgHandle DgUsbOpenForRole();
// "\\?\USB" for the device side, "\\?\USBHOST" for the host port (creation 1, or 4 for the
// host side of the unit-to-unit test).
DgHandle DgUsbOpenPort(const char *name, uint32_t creation);

int16_t DgUsbRole(DgHandle h);                               // code 0x104
int16_t DgUsbSetReceive(DgHandle h, DgUsbReceive fn);        // code 0x103; null removes it
int16_t DgUsbEnable(DgHandle h, DgUsbReceive fn);            // code 4
void DgUsbDisable(DgHandle h);                               // code 5
int16_t DgUsbSend(DgHandle h, const char *data, uint32_t n); // code 0x102
// Code 0x101 into info (kUsbDevInfoBufferSize bytes, cleared first); nonzero: attached.
int16_t DgUsbReadDevInfo(DgHandle h, uint8_t *info);
DgUsbDevInfo DgUsbDevInfoOf(const uint8_t *info); // the first 12 bytes

bool DgUsbIsKeyPress(const DgEvent *ev); // a key group with an any-key-pressed entry
bool DgUsbKeyPressed();                  // one GetPenEvent: a key was pressed
void DgUsbWaitAnyKey();                  // GetPenEvent until a key is pressed
