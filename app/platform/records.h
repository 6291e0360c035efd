// Platform records with byte layouts: input events, date-time, device identity, find data.
// Offsets are fixed by the platform; the compiler checks them below.
#pragma once

#include <cstddef>
#include <cstdint>

// Event types (DgEvent::type).
constexpr uint32_t kEvNone = 0;
constexpr uint32_t kEvPenSingle = 1;       // dwData: x low 16 bits, y high 16 bits
constexpr uint32_t kEvPenGroup = 15;       // entries are pen entries
constexpr uint32_t kEvKeySingle = 16;      // dwData: key code
constexpr uint32_t kEvRtcTick = 32;        // selected with SetEventType (32)
constexpr uint32_t kEvUsbCable = 0x100;    // dwData: 45 connected, 36 disconnected
constexpr uint32_t kEvKeyGroup = 0x100010; // entries are key entries

// Entry types (DgSingleEvent::type).
constexpr uint32_t kEntryPenDown = 1;
constexpr uint32_t kEntryPenMove = 2;
constexpr uint32_t kEntryPenLift = 8;
constexpr uint32_t kEntryKeyOther = 16; // carries a key code; most walks stop at it
constexpr uint32_t kEntryKeyPress = 0x100000;

// One entry of a grouped event.
struct DgSingleEvent {
    uint32_t type;     // kEntry...
    uint16_t wContact; // pen: contact number 0..9
    uint16_t wCode;    // pen: x; key: key code
    uint16_t wY;       // pen: y
    uint16_t wPad;
};
static_assert(sizeof(DgSingleEvent) == 12);
static_assert(offsetof(DgSingleEvent, wContact) == 4);
static_assert(offsetof(DgSingleEvent, wCode) == 6);
static_assert(offsetof(DgSingleEvent, wY) == 8);

constexpr int kEventEntryCapacity = 8; // entries that fit in the 124-byte record

// The platform's input event record. wCount may claim more entries than the
// record holds; readers stop at kEventEntryCapacity (see DgEventEntryCount).
struct DgEvent {
    uint32_t dwReserved0;
    uint32_t type;   // kEv...
    uint32_t dwData; // single events only
    uint8_t abReserved[12];
    uint16_t wCount; // grouped events: entry count, low 8 bits used
    uint16_t wPad;
    DgSingleEvent entries[kEventEntryCapacity];
};
static_assert(sizeof(DgEvent) == 124);
static_assert(offsetof(DgEvent, type) == 4);
static_assert(offsetof(DgEvent, dwData) == 8);
static_assert(offsetof(DgEvent, wCount) == 24);
static_assert(offsetof(DgEvent, entries) == 28);

// The number of entries of a grouped event that can really be read.
inline int DgEventEntryCount(const DgEvent *ev) {
    int n = ev->wCount & 0xFF;
    return n < kEventEntryCapacity ? n : kEventEntryCapacity;
}

// The platform's date-time record (GetSysTime / SetSysTime).
struct DgDateTime {
    uint16_t wYear;
    uint16_t wMonth;     // 1..12
    uint16_t wDay;       // 1..31
    uint16_t wDayOfWeek; // 0 = Sunday
    uint16_t wHour;      // 0..23
    uint16_t wMinute;    // 0..59
    uint16_t wSecond;    // 0..59
    uint16_t wMilliseconds;
};
static_assert(sizeof(DgDateTime) == 16);
static_assert(offsetof(DgDateTime, wHour) == 8);
static_assert(offsetof(DgDateTime, wMinute) == 10);
static_assert(offsetof(DgDateTime, wSecond) == 12);

// A time of day (also a duration where a caller says so): the alarm time of SetAlarmTime
// and the timeout timers.
struct DgTime {
    uint16_t wHour;   // 0..23 (durations may exceed)
    uint16_t wMinute; // 0..59
    uint16_t wSecond; // 0..59
};
static_assert(sizeof(DgTime) == 6);
static_assert(offsetof(DgTime, wMinute) == 2);
static_assert(offsetof(DgTime, wSecond) == 4);

// The battery reading of GetBatteryValue.
struct DgBatteryValue {
    float fVolts; // bytes 0..3: the battery voltage in volts
    uint16_t wPad4;
    uint16_t wAdValue; // byte 6: the raw A/D reading
    uint16_t wPad8;
};
static_assert(sizeof(DgBatteryValue) >= 10);
static_assert(offsetof(DgBatteryValue, fVolts) == 0);
static_assert(offsetof(DgBatteryValue, wAdValue) == 6);

// Device identity record filled by GetMasterIDInfo. Texts are NUL-terminated.
struct MasterIdInfo {
    uint8_t abReserved0[24];
    char szDataVer[16]; // bytes 24..39
    char szOsVer[16];   // bytes 40..55
    uint16_t wHwOption; // bit of value 2: no keyboard
    uint8_t abReserved1[20];
    char szReleasedVer[16]; // bytes 78..93
    char szModelName[16];   // bytes 94..109, at most 15 characters
    uint16_t wCodePage;     // 2 selects text attribute 0x100
    uint8_t abReserved2[64];
};
static_assert(sizeof(MasterIdInfo) == 176);
static_assert(offsetof(MasterIdInfo, szDataVer) == 24);
static_assert(offsetof(MasterIdInfo, szOsVer) == 40);
static_assert(offsetof(MasterIdInfo, wHwOption) == 56);
static_assert(offsetof(MasterIdInfo, szReleasedVer) == 78);
static_assert(offsetof(MasterIdInfo, szModelName) == 94);
static_assert(offsetof(MasterIdInfo, wCodePage) == 110);

// File attributes of the find calls.
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrVolume = 0x08;
constexpr uint8_t kAttrFolder = 0x10;
constexpr uint8_t kAttrArchive = 0x20;

// One entry of a folder listing (_afindfirst / _afindnext).
struct DgFindData {
    uint8_t bAttrib; // kAttr...
    uint8_t abPad[3];
    uint32_t dwSize;  // bytes
    uint16_t wTime;   // packed time of last write
    uint16_t wDate;   // packed date of last write
    char szName[260]; // NUL-terminated
};
static_assert(offsetof(DgFindData, dwSize) == 4);
static_assert(offsetof(DgFindData, szName) == 12);
static_assert(sizeof(DgFindData) == 272);
