// sdklib event calls on the input queue. Every look at the queue costs a little virtual
// time, and a look that finds it empty is where the controller may give input.
#include <cstring>

#include "device.h"
#include "platform/sdklib.h"

using sim::Dev;

namespace {

// One look at the queue: spend the poll's time; if nothing waits, input may arrive.
sim::Device &Poll(const char *name) {
    sim::Device &d = Dev();
    d.enter(name);
    d.spendPoll();
    sim::PumpClockEvents(d.rtcAlarm, d.clock, d.input);
    d.pollQueue();
    return d;
}

int16_t Fetch(sim::Device &d, DgEvent *ev) {
    DgEvent next;
    if (!d.input.pop(&next)) return 0;
    if (ev) *ev = next;
    return 1;
}

} // namespace

extern "C" {

int16_t ClearEvent(DgEvent *ev) {
    Dev().enter("ClearEvent");
    if (ev) ev->type = kEvNone;
    return 0;
}

int16_t ClearAllEvents(void) {
    Dev().enter("ClearAllEvents");
    Dev().input.clear();
    return 0;
}

// The key test reports any waiting event, pen taps included: loops that read the panel
// through TestKeyEvent alone (the touch-panel screens) see every event kind.
int16_t TestKeyEvent(DgEvent *) {
    return Poll("TestKeyEvent").input.empty() ? 0 : 1;
}

int16_t TestPendEvent(DgEvent *) {
    return Poll("TestPendEvent").input.hasPen() ? 1 : 0;
}

int16_t GetEvent(DgEvent *ev) {
    return Fetch(Poll("GetEvent"), ev);
}

// The USB driver hands received transfers to the program's callbacks while it waits here.
int16_t GetPenEvent(DgEvent *ev) {
    sim::Device &d = Poll("GetPenEvent");
    d.usb.handOver(d.clock.uptimeUs());
    return Fetch(d, ev);
}

uint32_t SetEventType(uint32_t mask) {
    sim::Device &d = Dev();
    d.enterLogged("SetEventType", [&] { return std::to_string(mask); });
    uint32_t prev = d.input.eventMask;
    d.input.eventMask = mask;
    bool ticks = (mask & kEvRtcTick) != 0;
    if (ticks != ((prev & kEvRtcTick) != 0))
        sim::ClockEventsSelected(d.rtcAlarm, d.clock, d.input, ticks);
    return prev;
}

} // extern "C"
