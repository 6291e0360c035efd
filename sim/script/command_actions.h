// The actions of the script commands on the device: input pushed into its queue, checks of
// what it shows, waits' conditions and the commands that act at once.
#pragma once

#include <string>

#include "script/commands.h"

namespace sim {

class Lcd;

// Whether the screen shows a text matching the pattern (a part of any visible text).
bool ScreenShows(const Lcd &lcd, const TextPattern &p);

namespace actions {

void Key(Device &d, const Command &c);
void Tap(Device &d, const Command &c);
void Pen(Device &d, const Command &c);
void Event(Device &d, const Command &c);
void Single(Device &d, const Command &c);
void Power(Device &d, const Command &c);

std::string ExpectText(const Probe &p, const Command &c);
std::string ExpectNoText(const Probe &p, const Command &c);
std::string ExpectDrawn(const Probe &p, const Command &c);
std::string ExpectTrace(const Probe &p, const Command &c);
std::string ExpectNoTrace(const Probe &p, const Command &c);
std::string ExpectPixel(const Probe &p, const Command &c);
std::string ExpectState(const Probe &p, const Command &c);

WaitFor WaitText(const Probe &p, const Command &c);
WaitFor WaitNoText(const Probe &p, const Command &c);
WaitFor WaitChange(const Probe &p, const Command &c);
WaitFor WaitDrawn(const Probe &p, const Command &c);
WaitFor WaitTrace(const Probe &p, const Command &c);
WaitFor WaitState(const Probe &p, const Command &c);

std::string Set(Device &d, const Command &c);
std::string Screenshot(Device &d, const Command &c);

} // namespace actions

} // namespace sim
