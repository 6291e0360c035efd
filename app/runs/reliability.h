// The reliability (MTBF) run: the chosen hardware tests loop after loop without an operator,
// with their run and failure counts; the menu that sets it up and shows the counts.
#pragma once

#include <cstdint>

#include "shell/menu.h"

struct DgReliabilityStateRecord {
    int16_t nItems;                    // items of the item list (its rows without "P.PRESET")
    int16_t wErrHalt;                  // 0 GO: failures are counted; 1 HALT: a failure ends the run
    uint32_t dwLoopTarget;             // loops to run; 100000 after a clear
    uint32_t dwLoopsPast;              // loops run since the last START
    DgItemResult aItems[kMenuMaxRows]; // the item list's results: selection and counts
};

// Zero at program start; cleared to its defaults when the reliability menu opens.
extern DgReliabilityStateRecord DgReliabilityState;

// The item list ("1.ROM" .. "B.LED", "P.PRESET").
extern const DgMenuItem DgReliabilityItemList[];

constexpr uint32_t kReliabilityDefaultLoops = 100000;

int32_t DgReliabilityMenu(); // main menu row: unattended while open
int32_t DgReliabilityItems();
int32_t DgReliabilityLoopSet();
int32_t DgReliabilityRecord();
int32_t DgReliabilityErrors();
int32_t DgReliabilityClear();
int32_t DgReliabilityHaltGo();
int32_t DgReliabilityStart();
int32_t DgReliabilityRun();
void DgReliabilityDrawRows(DgMenu *m);

// The run loop over an item table laid out as the item list (the tests give their own).
int32_t DgReliabilityRunTable(const DgMenuItem *items);
void DgReliabilityList(bool errors); // the RECORD (false) or ERROR (true) screen
int DgMtbfInterval();                // 1 interrupted by space or a tap; 0 after 6 seconds
