// A device's link from the PC's side, each step with its time limit.
#include "dglink/device_link.h"

#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

namespace dglink {

namespace {

// Drives one serial code through a device over a message connection. WaitForDevice connects and
// greets the device; RunLink then waits for its disk listing, reads and checks the request file,
// lets the caller log the send, sends the code and fetches the device's verdict. Ask is the common
// send-and-wait step, with a time limit and a readable reason on failure. The outcome kind is set
// ahead of each risky step, so an early return already says whether the code may have reached the
// device.
const char *kRequestFile = "\\DIAGNOSE\\UMSREPLY.DAT";
constexpr int kRetryMs = 200;

using pclink::Message;
using pclink::Type;

Message Simple(Type t, const std::string &text = {}) {
    Message m;
    m.type = t;
    m.text = text;
    return m;
}

// Sends m and waits for a reply of type want; false with *why.
bool Ask(pclink::Connection &c, const Message &m, Type want, int limitMs, Message *reply,
         std::string *why) {
    if (!c.send(m, why)) return false;
    // Takes one message: a reply of another type is consumed and fails the call, with no second
    // wait.
    switch (c.receive(reply, limitMs, why)) {
    case pclink::Connection::Got::Message:
        break;
    case pclink::Connection::Got::Nothing:
        *why = std::string("no ") + pclink::TypeName(want) + " from the device within " +
               std::to_string(limitMs / 1000) + " s";
        return false;
    case pclink::Connection::Got::Closed:
        *why = "the device left the cable";
        return false;
    case pclink::Connection::Got::Bad:
        *why = "the device sent " + *why;
        return false;
    }
    // Tested before the type comparison, so that the device's own error text reaches the user
    // instead of a type mismatch.
    if (reply->type == Type::Error) {
        *why = "the device refused: " + reply->text;
        return false;
    }
    if (reply->type != want) {
        *why = std::string("the device answered ") + pclink::TypeName(reply->type) + " to " +
               pclink::TypeName(m.type);
        return false;
    }
    return true;
}

int64_t NowMs() {
    using namespace std::chrono;
    // A steady clock, so that setting the system time cannot stretch or cut a wait.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The device answers a listing once its link runs: until then it sits at its menu or
// makes its link disk. Kind::Gone when it leaves first.
Outcome::Kind WaitForLink(pclink::Connection &c, const LinkLimits &limits,
                          const std::atomic<bool> &stop, Message *listing, std::string *why,
                          bool *timedOut) {
    // The request goes out once; the loop below just listens, in slices of 200 ms so that stop is
    // noticed soon.
    if (!c.send(Simple(Type::List), why)) return Outcome::Kind::Gone;
    int64_t until = NowMs() + limits.waitDeviceMs;
    // A waitDeviceMs of 0 means no time limit.
    while (!stop && (limits.waitDeviceMs == 0 || NowMs() < until)) {
        switch (c.receive(listing, kRetryMs, why)) {
        case pclink::Connection::Got::Nothing:
            // Returns to the loop's condition; the break in the other cases leaves the switch and
            // ends the wait with NotSent.
            continue;
        case pclink::Connection::Got::Closed:
            return Outcome::Kind::Gone;
        case pclink::Connection::Got::Bad:
            *why = "the device sent " + *why;
            break;
        case pclink::Connection::Got::Message:
            if (listing->type == Type::Listing) return Outcome::Kind::Ok;
            *why = std::string("the device answered ") + pclink::TypeName(listing->type) +
                   " to list" + (listing->type == Type::Error ? ": " + listing->text : "");
            break;
        }
        return Outcome::Kind::NotSent;
    }
    *timedOut = !stop;
    *why = stop ? "stopped"
                : "no device began its link within " + std::to_string(limits.waitDeviceMs / 1000) +
                      " s";
    // Stop and the time limit both end here as Gone; timedOut tells them apart.
    return Outcome::Kind::Gone;
}

// The request file's text, from whichever disk the device shows holds it.
bool ReadRequest(pclink::Connection &c, const Message &listing, const LinkLimits &limits,
                 std::string *content, std::string *why) {
    for (const pclink::Entry &e : listing.entries) {
        if (e.path != kRequestFile) continue;
        Message read = Simple(Type::Read, e.path);
        // Reads from the same disk that listed the file.
        read.lun = e.lun;
        Message data;
        if (!Ask(c, read, Type::FileData, limits.answerMs, &data, why)) return false;
        // Any other status ends the search with the message used when no such file is listed.
        if (data.status != pclink::kFileOk) break;
        *content = data.text;
        return true;
    }
    *why = "the device shows no \\DIAGNOSE\\UMSREPLY.DAT";
    return false;
}

// Ends the link; the outcome is known already, so a device that goes first is no fault.
void Quit(pclink::Connection &c, const LinkLimits &limits) {
    // Failures are dropped. With a silent device this takes one answer limit; if QUIT is
    // confirmed, the last receive may take a second one.
    Message reply;
    std::string why;
    if (!Ask(c, Simple(Type::Request, "QUIT"), Type::RequestDone, limits.answerMs, &reply, &why))
        return;
    (void)c.receive(&reply, limits.answerMs, &why); // link-ended, or the device leaves
}

} // namespace

std::unique_ptr<pclink::Connection> WaitForDevice(const std::string &socketPath,
                                                  const LinkLimits &limits,
                                                  const std::atomic<bool> &stop, std::string *why) {
    int64_t until = NowMs() + limits.waitDeviceMs;
    while (!stop) {
        std::string err;
        int fd = pclink::ConnectUnix(socketPath, &err);
        if (fd >= 0) {
            auto c = std::make_unique<pclink::Connection>(fd, pclink::From::Device);
            Message reply;
            if (Ask(*c, Simple(Type::Hello), Type::HelloReply, limits.answerMs, &reply, &err)) {
                // Another version is not final: this connection is dropped and a new one tried
                // until the time limit.
                if (reply.version == pclink::kVersion) return c;
                err = "the device speaks protocol version " + std::to_string(reply.version);
            }
        }
        *why = err;
        // Checked after an attempt, so even a short limit gets one try; 0 tries until stop is set.
        if (limits.waitDeviceMs > 0 && NowMs() >= until) {
            *why = "no device within " + std::to_string(limits.waitDeviceMs / 1000) +
                   " s (last: " + err + ")";
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
    }
    *why = "stopped";
    return nullptr;
}

std::string CheckRequestFile(const std::string &content) {
    static const std::regex kRequest(R"(CMD\$([^ ]*) ([A-Z]):\\DIAGNOSE\\UMSRECV\.DAT)");
    std::smatch m;
    std::string shown = pclink::PrintableAscii(content) ? content : "(binary data)";
    // The whole text must match, so a trailing line break is refused. CMD$CODE
    // E:\DIAGNOSE\UMSRECV.DAT passes both tests; with another word after CMD$ it passes this one
    // and fails the next.
    if (!std::regex_match(content, m, kRequest))
        return "the request file holds '" + shown +
               "', not CMD$CODE <drive>:\\DIAGNOSE\\UMSRECV.DAT";
    if (m[1] != "CODE")
        return "the device asks for '" + m[1].str() + "', not for a serial code (CODE)";
    return {};
}

Outcome RunLink(pclink::Connection &device, const std::string &code, const LinkLimits &limits,
                const std::atomic<bool> &stop, const std::function<bool()> &beforeSend) {
    Outcome out;
    Message listing;
    out.kind = WaitForLink(device, limits, stop, &listing, &out.detail, &out.timedOut);
    if (out.kind != Outcome::Kind::Ok) return out;
    // From here until the code goes out, a failure means that the device cannot have it.
    out.kind = Outcome::Kind::NotSent;
    std::string content;
    if (!ReadRequest(device, listing, limits, &content, &out.detail)) return out;
    out.detail = CheckRequestFile(content);
    if (!out.detail.empty()) {
        Quit(device, limits);
        return out;
    }
    // Must run before the request: if the program dies after sending, the record is already there
    // to show that the code was given.
    if (!beforeSend()) {
        out.detail = "the log could not be written; nothing was sent";
        Quit(device, limits);
        return out;
    }
    Message reply;
    // Set before sending, because a failed or unanswered request may still have delivered the
    // code.
    out.kind = Outcome::Kind::Lost;
    if (!Ask(device, Simple(Type::Request, code), Type::RequestDone, limits.answerMs, &reply,
             &out.detail))
        return out;
    // RequestDone just ends the request; whether the code was stored comes from this second
    // exchange.
    if (!Ask(device, Simple(Type::Answer), Type::AnswerText, limits.answerMs, &reply, &out.detail))
        return out;
    if (reply.text == "OK") {
        out.kind = Outcome::Kind::Ok;
        out.detail.clear();
    } else {
        // Any text other than OK counts as Ng, and an unexpected one is quoted in the detail.
        out.kind = Outcome::Kind::Ng;
        out.detail = reply.text == "NG" ? "the device could not store the code"
                                        : "the device answered '" + reply.text + "'";
    }
    Quit(device, limits);
    return out;
}

} // namespace dglink
