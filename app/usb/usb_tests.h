// USB tests: the unit-to-unit transfer test (one unit the host, the other the device), the
// host-port test that reads the attached device's identification, and the dongle checks.
#pragma once

#include <cstdint>

#include "platform/sdklib.h"

// The device port while the device side runs, (DgHandle)-1 otherwise: the device's receive
// callback answers through it.
extern DgHandle hUsbDevice;

int32_t DgFirToFirTest();   // 1 or 0
int32_t DgUsbHostSide();    // 1 once the attached unit's information was read
int32_t DgUsbDeviceSide();  // 1 on a disconnect or a key, 0 when the port cannot be opened
int32_t DgDongleTest();     // 1 the reference device is attached
int32_t DgHidTest();        // 1 a device reported its information
int32_t DgDongleAutoTest(); // always 1; no waiting (unattended runs)

// Receive callbacks, called by the driver while the test waits in GetPenEvent.
void DgHostReceive(char *pBuffer);
void DgDeviceReceive(char *pBuffer);
