// The device's application library (sdklib): screen, text, events, time and power,
// system variables, identity, device drivers, files and disks, heap.
// Statuses are 16-bit with 0 for success unless a call says otherwise.
#pragma once

#include <cstdint>

#include "platform/records.h"

using DgHandle = void *; // 0 or (DgHandle)-1 means the open failed

// (DgHandle)-1, the platform's failed open.
inline DgHandle InvalidHandle() {
    return reinterpret_cast<DgHandle>(static_cast<intptr_t>(-1));
}

// _GetDriverType answers.
constexpr int16_t kDriveNone = 1;
constexpr int16_t kDriveRemovable = 2;
constexpr int16_t kDriveFixed = 3;

extern "C" {

// Screen. Rectangles are inclusive; style 0 draws outlines / fills in the drawing colour.
int16_t GetMaxScrX(void);
int16_t GetMaxScrY(void);
int16_t ClearScreen(int16_t mode); // 0: background colour, 1: drawing colour
int16_t DrawRect(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t style);
int16_t DrawLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t style);
int16_t FillRect(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t style);
int16_t DrawCircle(int16_t x, int16_t y, int16_t radius, int16_t style);
int16_t SetPixel(int16_t x, int16_t y, int16_t style);
int16_t ClearSetArea(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t style);
int16_t InverseSetArea(int16_t x0, int16_t y0, int16_t x1, int16_t y1);

// Text and colour. Colours are 0xRRGGBB; setters return the previous value.
// Alignment 0 writes from x to the right, 2 centres on x; the result is the x past the text.
int16_t WriteAlignString(int16_t x, int16_t y, const char *text, int16_t width, uint16_t align,
                         uint16_t attr);
int16_t PrintfXY(int16_t x, int16_t y, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
uint32_t rgbSetColor(uint32_t color);
uint32_t rgbGetColor(void);
uint32_t rgbSetBkColor(uint32_t color);
uint32_t rgbGetBkColor(void);
int16_t SetFontType(int16_t type); // 16 or 17; returns the previous type
int16_t SetCursorType(int16_t type);

// Events. The tests return 1 when such an event waits; GetEvent and GetPenEvent fetch the
// next event of any kind (GetPenEvent is non-zero when it fetched one).
int16_t ClearEvent(DgEvent *ev); // marks the record empty (type 0); entries stay
int16_t ClearAllEvents(void);
int16_t TestKeyEvent(DgEvent *ev);
int16_t TestPendEvent(DgEvent *ev);
int16_t GetEvent(DgEvent *ev);
int16_t GetPenEvent(DgEvent *ev);
uint32_t SetEventType(uint32_t mask); // returns the previous mask

// Time and power.
void Delay(uint32_t ticks);   // 10 ms units
int16_t OSSleep(uint32_t ms); // 0 yields
int16_t GetSysTime(DgDateTime *dt);
int16_t SetSysTime(const DgDateTime *dt);
int16_t SysPowerOff(void); // returns when the device is switched on again, memory intact
int16_t SetAutoPowerOff(int16_t a, int16_t b);
int16_t LCDOn(void);
int16_t LCDOff(void);

// System.
uint16_t SetSystemVariable(uint16_t id, uint16_t mode, uint16_t value); // mode 2 sets, 0xFFFF reads
int16_t GetMasterIDInfo(MasterIdInfo *info);
uint16_t GetBatteryType(int16_t which); // (0): the bit of value 4 is set while the adapter is in
int16_t BatteryLowCheck(int16_t a, int16_t b); // (1, 0): non-zero = battery low
void WriteComDebugMsg(const char *format, ...) __attribute__((format(printf, 1, 2)));
int16_t GetCurrentPathA(char *buf, int16_t size); // the program's own path

// Devices, opened by name ("\\?\NAME").
DgHandle CreateFile(const char *name, uint32_t access, uint32_t share, void *security,
                    uint32_t creation, uint32_t flags, DgHandle templ);
int16_t DeviceIoControl(DgHandle h, uint32_t code, void *in, uint32_t inSize, void *out,
                        uint32_t outSize, uint32_t *returned, void *overlapped); // 1 = done
int16_t CloseHandle(DgHandle h);

// Disks and folders. Drive numbers: 0 is C:, 1 and 2 the card slots A: and B:.
int16_t _getdisk(void);
int16_t _setdisk(int16_t drive);               // -1 on failure
int16_t _GetDriverType(const char *root);      // "A:" .. "Z:" -> kDrive...
int16_t _achdir(const char *path);             // 0 or -1
int16_t _agetcurdir(int16_t drive, char *buf); // buf of 80 bytes; path from the drive's root
int32_t _afindfirst(const char *pattern, DgFindData *fd, uint16_t attrib); // handle or -1
int16_t _afindnext(int32_t handle, DgFindData *fd);                        // 0 or -1
int16_t _findclose(int32_t handle);

// Heap.
void *lmalloc(uint32_t size);
void *lcalloc(uint32_t count, uint32_t size);
void _lfree(void *block);

} // extern "C"
