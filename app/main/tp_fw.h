// Touch-panel firmware refresh: compares the sum of the firmware the controller holds with
// the built-in image's and writes the image when they differ.
#pragma once

#include <cstdint>

#include "platform/pnl.h"
#include "platform/sdklib.h"

// Outcomes of DgTpFwUpdate.
constexpr int32_t kTpFwUpToDate = 0;     // the controller already holds the image
constexpr int32_t kTpFwWritten = 1;      // the image was written
constexpr int32_t kTpFwNoPanel = -1;     // the controller's driver cannot be opened
constexpr int32_t kTpFwSumUnread = -2;   // the controller did not report its sum
constexpr int32_t kTpFwWriteFailed = -3; // the driver refused the write

extern DgHandle hTouchPanel; // open only while DgTpFwUpdate runs; 0 otherwise

DgHandle DgPnlOpen();
void DgPnlClose();
int16_t DgPnlGetFwSum(uint32_t *sum);  // 1 with *sum set, 0 when the request failed
int16_t DgPnlWriteFw(DgTpFwRecord *r); // the driver's answer: 1 written

// Whether a controller reporting this sum needs the built-in image.
bool DgTpFwNeedsUpdate(uint32_t controllerSum);
void DgTpFwFillRecord(DgTpFwRecord *r); // the built-in image, its length and its sum
int32_t DgTpFwUpdate();                 // kTpFw...
int32_t DgTpFwRefresh();                // the main menu's tool: the update with its screens
