// The climate-chamber cycling runs (temperature: on, off, on, off, on; humidity: on, off,
// on): a schedule of loops and step lengths, power-on steps with a stopwatch, power-off
// steps that arm the RTC alarm and switch the device off.
#pragma once

#include <cstdint>

#include "platform/records.h"

constexpr int kChamberSteps = 5;

struct DgChamberPlanRecord {
    uint32_t nLoops;             // loops to run
    DgTime aStep[kChamberSteps]; // step lengths; hours may exceed 23, seconds stay 0
};

// One schedule shared by both flavours, in memory only (it outlives the power-off steps).
extern DgChamberPlanRecord DgChamberPlan;

constexpr int kChamberPowerOn = 1; // a step's kind; any other value is a power-off step
constexpr int16_t kChamberStopped = -1;

void DgChamberPlanReset(); // one loop, every step 0:00:00

int32_t DgTemperatureMenu();
int32_t DgHumidityMenu();
int32_t DgTemperatureSetting();
int32_t DgHumiditySetting();
int32_t DgTemperatureRun(); // 1 all loops ran; 0 no schedule, or stopped in a power-on step
int32_t DgHumidityRun();

// The dialogs: 1 when something was entered (and accepted).
int DgChamberLoopsDialog();
int DgChamberTimeDialog(DgTime *step, int kind, int number);

// One step: 1 when it ended by itself, kChamberStopped when space stopped a power-on step.
int16_t DgChamberStep(uint16_t hours, uint16_t minutes, uint16_t seconds, int kind, int number,
                      uint32_t loopIndex);

// The time of day a span after now (minutes and seconds carry, hours wrap at 24).
DgTime DgChamberWakeTime(const DgDateTime *now, uint16_t hours, uint16_t minutes, uint16_t seconds);
