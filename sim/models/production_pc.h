// A production PC inside the simulator: it plays dglink's part for one device (hello, the
// listing, the request file, the serial code, the answer, QUIT) through the same messages a
// PC tool sends over the socket, so that a script alone can store a serial number. It lives
// on the device's clock: nothing waits for the wall clock.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "models/pc_link.h"

namespace sim {

class Registry;

// The PC's side of one link, for the device's PcLink.
std::unique_ptr<PcPort> MakeProductionPc(const std::string &code,
                                         std::function<void(const std::string &)> onAnswer);

// usb.pc.serial (the code the PC gives, which puts it on the cable) and usb.pc.answer.
void RegisterProductionPcKeys(Registry &r, PcLink &l);

} // namespace sim
