// The device libraries' USB mass-storage service and the drive visibility it honours: the
// PC sees only the drives whose device-exist handler does not answer -1, and reaches the
// program through the status and pass-through callbacks, called on the program's thread
// from inside USBMassStorageRun.
#pragma once

#include <cstdint>

// Service states given to the status callback.
constexpr uint16_t kUmsIdle = 0;         // waiting for the PC to do something
constexpr uint16_t kUmsAccess = 1;       // the PC reads or sends
constexpr uint16_t kUmsInitialising = 2; // the service starts
constexpr uint16_t kUmsInitFailed = 3;   // the service could not start
constexpr uint16_t kUmsInitDone = 4;     // the service runs
constexpr uint16_t kUmsQuit = 5;         // the service stops

// (state, previous state): nonzero ends the service.
using DgUmsStatusProc = int16_t (*)(uint16_t state, uint16_t previous);
// State 0: buffer holds the PC's request, length bytes and a NUL after them. Nonzero state:
// the PC reads the answer; buffer holds length bytes (at least 64), zeroed, for a
// NUL-terminated reply.
using DgPassThroughProc = void (*)(char *buffer, uint32_t length, uint32_t state);
// -1: the drive is hidden from the PC.
using DgDeviceExistProc = int16_t (*)(void);

extern "C" {

// Runs the service until the status callback returns nonzero; 0, or -1 when it could not
// start (the callback saw state 3).
int16_t USBMassStorageRun(DgUmsStatusProc status, int32_t reserved);
void SetPassThroughCallBack(DgPassThroughProc callback); // 0 removes it

// Installs a drive's handler (drive 0..25) and returns the one it replaces (0 for a bad drive).
DgDeviceExistProc FTL_SetDeviceExistHandle(int16_t drive, DgDeviceExistProc handler);

} // extern "C"
