// One device's link as the production PC runs it: find the device on the cable, check
// what its request file asks for, send the serial code, read the answer, send QUIT.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "pclink/connection.h"

namespace dglink {

struct LinkLimits {
    int answerMs = 60000; // the longest wait for any reply of the device
    int waitDeviceMs = 0; // the longest wait for a device; 0: until stopped
};

// A device that said hello, or null: timed out (*why says so) or stopped.
[[nodiscard]] std::unique_ptr<pclink::Connection> WaitForDevice(const std::string &socketPath,
                                                                const LinkLimits &limits,
                                                                const std::atomic<bool> &stop,
                                                                std::string *why);

// "CMD$CODE Z:\DIAGNOSE\UMSRECV.DAT": empty when the device asks for a serial code, else
// what it asks for instead.
[[nodiscard]] std::string CheckRequestFile(const std::string &content);

struct Outcome {
    enum class Kind {
        Gone,    // the device left (or the tool was stopped) before its link began
        NotSent, // the link failed before the code was sent: the code stays unused
        Ok,      // stored
        Ng,      // the device answered NG
        Lost,    // sent, but no answer came
    } kind = Kind::NotSent;
    std::string code;        // the code sent (Ok, Ng, Lost)
    std::string detail;      // may hold the device's own text: escape it for a terminal
    bool timedOut = false;   // Gone: no link began within the wait for a device
    bool noCodeLeft = false; // NotSent: the list was given out before this device's link
};

struct LinkHooks {
    // Just before a code goes out: takes the code to send, durably recorded as sent. False
    // with *why, or true with an empty code when none is left: nothing is sent.
    std::function<bool(std::string *code, std::string *why)> claim;
    // Once the answer is known (or lost), before the device is told the link is over.
    std::function<void(const Outcome &)> answered;
};

// Runs the link with a device that said hello: waits (as long as for a device) until the
// device's link begins, checks its request, claims a code, sends it, reads the answer.
[[nodiscard]] Outcome RunLink(pclink::Connection &device, const LinkLimits &limits,
                              const std::atomic<bool> &stop, const LinkHooks &hooks);

} // namespace dglink
