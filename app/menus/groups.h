// The test groups opened from the main menu: their entry routines, the optional card row,
// and the small routines that bind rows to tests.
#pragma once

#include <cstdint>

#include "shell/menu.h"

int32_t DgLbTestMenu();
int32_t DgMbTestMenu();
int32_t DgFaTestMenu();
int32_t DgFlashUtilityMenu(); // always 1
int32_t DgEvaluationMenu();
int32_t DgSramTestMenu();

int32_t DgNullTest();              // the end row and the select-all row: 1
uint16_t DgCountRemovableDrives(); // drives A: to Z: that answer removable

int32_t DgMemoryTestList();  // the five memory checks in order, with their verdicts
int32_t DgBootCodeScreen();  // boot and system checksum line, then a key
int32_t DgTabletTouchWait(); // passes at the first pen event

// Settings of a group's menu that differ from DgMenuInit's; 0 keeps the engine's value.
struct DgGroupLayout {
    uint16_t nRowHeight;
    uint16_t nFirstLine;
    uint16_t nInfoLines;
};

// Runs a group: with two or more removable drives the card table is merged in (its
// "P.PRESET" row moves to the end) and released after the run. card may be null.
int32_t DgRunGroup(const char *title, const DgMenuItem *table, const DgMenuItem *card,
                   unsigned flags, const DgGroupLayout *layout);
