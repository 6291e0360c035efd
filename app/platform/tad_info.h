// The factory settings block (TadInfo) of ReadTADInfo / WriteTADInfo: 512 bytes, little-endian.
// Only the fields the diagnostics read or write are named; every other byte is the platform's.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kTadInfoSize = 512;
constexpr uint8_t kTadBlankByte = 0xFF;       // unreadable block; first byte of an unwritten text
constexpr uint16_t kTadDefaultFrameRate = 47; // stored when the block cannot be read
constexpr size_t kTadNameSize = 64;           // bytes 132..195, up to the contrast word
constexpr size_t kTadSerialSize = 16;         // bytes 206..221; no NUL when 16 characters long

struct TadInfo {
    uint8_t abPlatform0[34];
    uint16_t wLcdFrameRate; // Hz; InitLCDFreq applies it
    uint8_t abPlatform1[96];
    char szTadName[kTadNameSize]; // NUL-terminated unless it fills the field
    uint16_t wLcdContrast;
    uint8_t abPlatform2[8];
    char szSerialNo[kTadSerialSize]; // NUL-terminated when shorter than 16 characters
    uint8_t abPlatform3[290];
};
static_assert(sizeof(TadInfo) == kTadInfoSize);
static_assert(offsetof(TadInfo, wLcdFrameRate) == 34);
static_assert(offsetof(TadInfo, szTadName) == 132);
static_assert(offsetof(TadInfo, wLcdContrast) == 196);
static_assert(offsetof(TadInfo, szSerialNo) == 206);
