// Clock routines shared by the clock tests and the chamber runs (setting the time of day,
// arming the RTC alarm, correcting a saved time) and the RTC test.
#pragma once

#include <cstdint>

#include "platform/records.h"

// Sets the clock's time of day and keeps the date; a field out of range becomes 0.
void DgSetClockTime(DgTime t);
// Arms the alarm that switches the device on at d's time of day.
void DgSetAlarm(DgDateTime d);
// Adds seconds to a time of day, carrying into minutes and hours; hours wrap at 24.
void DgAddSeconds(DgTime *t, uint16_t seconds);

// The RTC test: the clock across midnight with the LCD off and on (first flag), and the
// device switched off and on by the alarm (second flag). Always 1: the operator judges.
int DgRtcTest(int screenOff, int powerOff);
