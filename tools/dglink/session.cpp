// A device's link from the PC's side, each step with its time limit.
#include "session.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <thread>

namespace dglink {

namespace {

// Compared exactly, case included, with the paths of the device's listing.
const char *kRequestFile = "\\DIAGNOSE\\UMSREPLY.DAT";
// Both the pause between two connection attempts and the longest single wait for a message; it
// bounds how late a stop is noticed.
constexpr int kRetryMs = 200;

using pclink::Message;
using pclink::Type;

Message Simple(Type t, const std::string &text = {}) {
    Message m;
    m.type = t;
    m.text = text;
    return m;
}

// The steady clock does not jump when the PC's time is set, so deadlines built on it hold.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Waits up to limitMs for a message in short slices, so that a stop is honoured at once.
pclink::Connection::Got Receive(pclink::Connection &c, Message *reply, int limitMs,
                                const std::atomic<bool> &stop, std::string *why) {
    int64_t until = NowMs() + limitMs;
    for (;;) {
        int64_t left = until - NowMs();
        // Never negative and never above kRetryMs. A limit of 500 ms gives slices of about 200,
        // 200 and 100; a limit of 0 still polls once.
        int slice = static_cast<int>(std::min<int64_t>(std::max<int64_t>(left, 0), kRetryMs));
        pclink::Connection::Got got = c.receive(reply, slice, why);
        // left was measured before the slice, so at 200 ms or less this slice used up the rest of
        // the time. stop is tested after receiving, so a message that has already come is still
        // returned.
        if (got != pclink::Connection::Got::Nothing || stop || left <= kRetryMs) return got;
    }
}

// Sends m and waits for a reply of type want; false with *why.
bool Ask(pclink::Connection &c, const Message &m, Type want, int limitMs,
         const std::atomic<bool> &stop, Message *reply, std::string *why) {
    // The reply buffer is filled even when Ask fails on its type, so callers use *reply only after
    // true.
    if (!c.send(m, why)) return false;
    switch (Receive(c, reply, limitMs, stop, why)) {
    case pclink::Connection::Got::Message:
        break;
    case pclink::Connection::Got::Nothing:
        *why = stop ? std::string("stopped before the device's ") + pclink::TypeName(want)
                    : std::string("no ") + pclink::TypeName(want) + " from the device within " +
                          std::to_string(limitMs / 1000) + " s";
        return false;
    case pclink::Connection::Got::Closed:
        *why = "the device left the cable";
        return false;
    case pclink::Connection::Got::Bad:
        *why = "the device sent " + *why;
        return false;
    }
    // Tested before the type, so that the device's own reason is passed on and not just "answered"
    // with the wrong kind of message.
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

// The device answers a listing once its link runs: until then it sits at its menu or
// makes its link disk. Kind::Gone when it leaves first.
Outcome::Kind WaitForLink(pclink::Connection &c, const LinkLimits &limits,
                          const std::atomic<bool> &stop, Message *listing, std::string *why,
                          bool *timedOut) {
    // Sent once only; the loop then waits for the one answer, however long the device takes to
    // begin its link.
    if (!c.send(Simple(Type::List), why)) return Outcome::Kind::Gone;
    int64_t until = NowMs() + limits.waitDeviceMs;
    while (!stop && (limits.waitDeviceMs == 0 || NowMs() < until)) {
        switch (c.receive(listing, kRetryMs, why)) {
        case pclink::Connection::Got::Nothing:
            // Goes on with the while loop, which tests stop and the deadline again. A waitDeviceMs
            // of 0 switches the deadline off.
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
        // Reached by the two breaks above, which leave only the switch: the device did answer, but
        // not with a listing. That is NotSent, as opposed to Gone for a device that left, a
        // time-out or a stop.
        return Outcome::Kind::NotSent;
    }
    *timedOut = !stop;
    *why = stop ? "stopped"
                : "no device began its link within " + std::to_string(limits.waitDeviceMs / 1000) +
                      " s";
    return Outcome::Kind::Gone;
}

// The request file's text, from whichever disk the device shows holds it.
bool ReadRequest(pclink::Connection &c, const Message &listing, const LinkLimits &limits,
                 const std::atomic<bool> &stop, std::string *content, std::string *why) {
    for (const pclink::Entry &e : listing.entries) {
        if (e.path != kRequestFile) continue;
        Message read = Simple(Type::Read, e.path);
        // The path alone does not name the file, since the device can show several disks; the lun
        // of the same entry goes along with it.
        read.lun = e.lun;
        Message data;
        if (!Ask(c, read, Type::FileData, limits.answerMs, stop, &data, why)) return false;
        // A file that is listed but can't be read ends the search with the same message as a
        // missing one; later entries are not tried.
        if (data.status != pclink::kFileOk) break;
        *content = data.text;
        return true;
    }
    *why = "the device shows no \\DIAGNOSE\\UMSREPLY.DAT";
    return false;
}

// Ends the link; the outcome is known already, so a device that goes first is no fault.
void Quit(pclink::Connection &c, const LinkLimits &limits, const std::atomic<bool> &stop) {
    Message reply;
    std::string why;
    // A failure here is dropped along with its text, so the caller's outcome stays as it is. Quit
    // may take up to twice answerMs, once for each reply.
    if (!Ask(c, Simple(Type::Request, "QUIT"), Type::RequestDone, limits.answerMs, stop, &reply,
             &why))
        return;
    (void)Receive(c, &reply, limits.answerMs, stop, &why); // link-ended, or the device leaves
}

// The hello reply, waited for in short slices: Ctrl-C and the wait for a device are
// honoured while a device (or a busy one) keeps it back.
bool AwaitHello(pclink::Connection &c, const LinkLimits &limits, const std::atomic<bool> &stop,
                int64_t until, std::string *why) {
    if (!c.send(Simple(Type::Hello), why)) return false;
    int64_t answerBy = NowMs() + limits.answerMs;
    Message reply;
    while (!stop) {
        int64_t now = NowMs();
        // Two limits apply and the earlier one ends the wait: answerMs for this connection, and
        // until, which WaitForDevice fixed once for all its attempts. With answerMs 60000 and 5 s
        // left of the wait, it gives up after 5 s.
        if (now >= answerBy || (limits.waitDeviceMs > 0 && now >= until)) {
            *why = "no hello-reply from the device";
            return false;
        }
        switch (c.receive(&reply, kRetryMs, why)) {
        case pclink::Connection::Got::Nothing:
            continue;
        case pclink::Connection::Got::Closed:
            *why = "the device closed the connection";
            return false;
        case pclink::Connection::Got::Bad:
            *why = "the device sent " + *why;
            return false;
        case pclink::Connection::Got::Message:
            break;
        }
        if (reply.type == Type::Error) {
            *why = "the device refused: " + reply.text;
            return false;
        }
        if (reply.type != Type::HelloReply) {
            *why = std::string("the device answered ") + pclink::TypeName(reply.type) + " to hello";
            return false;
        }
        // Only the exact protocol version is accepted. WaitForDevice treats a refusal like any
        // other failed attempt and tries again.
        if (reply.version == pclink::kVersion) return true;
        *why = "the device speaks protocol version " + std::to_string(reply.version);
        return false;
    }
    *why = "stopped";
    return false;
}

} // namespace

std::unique_ptr<pclink::Connection> WaitForDevice(const std::string &socketPath,
                                                  const LinkLimits &limits,
                                                  const std::atomic<bool> &stop, std::string *why) {
    // Set once before the loop, so that failed connections and slow hellos all draw on the same
    // time.
    int64_t until = NowMs() + limits.waitDeviceMs;
    while (!stop) {
        std::string err;
        int fd = pclink::ConnectUnix(socketPath, &err);
        if (fd >= 0) {
            auto c = std::make_unique<pclink::Connection>(fd, pclink::From::Device);
            // The returned connection has its hello behind it, so RunLink can begin with the
            // listing. A failed hello drops the connection, and the next pass makes a new one.
            if (AwaitHello(*c, limits, stop, until, &err)) return c;
        }
        *why = err;
        // Leaves before the time-out test, so an interrupted wait is reported as "stopped" even if
        // the time has run out as well.
        if (stop) break;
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
    // Built once and then shared; C++ makes the first construction of a local static thread-safe.
    // regex_match needs the whole text to fit, so a trailing newline is refused.
    static const std::regex kRequest(R"(CMD\$([^ ]*) ([A-Z]):\\DIAGNOSE\\UMSRECV\.DAT)");
    std::smatch m;
    // Binary content is not echoed, as the text ends up in the operator's messages.
    std::string shown = pclink::PrintableAscii(content) ? content : "(binary data)";
    if (!std::regex_match(content, m, kRequest))
        return "the request file holds '" + shown +
               "', not CMD$CODE <drive>:\\DIAGNOSE\\UMSRECV.DAT";
    // CMD$CODE E:\DIAGNOSE\UMSRECV.DAT passes and gives an empty result. With CMD$DATE in its
    // place the form still fits, and the message names DATE as what the device asks for.
    if (m[1] != "CODE")
        return "the device asks for '" + m[1].str() + "', not for a serial code (CODE)";
    return {};
}

// Runs one device from listing to quit. out.kind is set ahead of each stage to what a failure
// there would mean, so an early return already carries the right kind. Ask writes its reason
// straight into out.detail.
Outcome RunLink(pclink::Connection &device, const LinkLimits &limits, const std::atomic<bool> &stop,
                const LinkHooks &hooks) {
    Outcome out;
    Message listing;
    out.kind = WaitForLink(device, limits, stop, &listing, &out.detail, &out.timedOut);
    if (out.kind != Outcome::Kind::Ok) return out;
    // Holds until a code is claimed: whatever fails up to there has used up no serial code.
    out.kind = Outcome::Kind::NotSent;
    std::string content;
    if (!ReadRequest(device, listing, limits, stop, &content, &out.detail)) return out;
    out.detail = CheckRequestFile(content);
    if (!out.detail.empty()) {
        Quit(device, limits, stop);
        return out;
    }
    std::string why;
    // The claim comes only after the device's request has been checked, so a device that asks for
    // something else costs no code. An empty code with an empty why means the ledger has run out;
    // a why means it failed.
    if (!hooks.claim(&out.code, &why) || out.code.empty()) {
        out.noCodeLeft = why.empty();
        out.detail = why.empty() ? "no code is left" : why + "; nothing was sent";
        // A failed claim may have left a code behind; the outcome must not name one that was not
        // sent.
        out.code.clear();
        Quit(device, limits, stop);
        return out;
    }
    Message reply;
    // From the first send on, the device may have stored the code even if no reply comes back. A
    // time-out, a stop or a broken link therefore counts as Lost, neither as OK nor as NG.
    out.kind = Outcome::Kind::Lost;
    if (Ask(device, Simple(Type::Request, out.code), Type::RequestDone, limits.answerMs, stop,
            &reply, &out.detail) &&
        Ask(device, Simple(Type::Answer), Type::AnswerText, limits.answerMs, stop, &reply,
            &out.detail)) {
        if (reply.text == "OK") {
            out.kind = Outcome::Kind::Ok;
            out.detail.clear();
        } else {
            // Any answer but OK counts as NG; text other than "NG" is quoted in the detail.
            out.kind = Outcome::Kind::Ng;
            out.detail = reply.text == "NG" ? "the device could not store the code"
                                            : "the device answered '" + reply.text + "'";
        }
    }
    // Called before Quit, so the outcome is handed over before the link's end, which can take
    // several more waits. The hook may be left unset, unlike claim, which is called without a
    // test.
    if (hooks.answered) hooks.answered(out);
    // After Lost the link is in doubt, and a quit would only wait for more replies that may never
    // come.
    if (out.kind != Outcome::Kind::Lost) Quit(device, limits, stop);
    return out;
}

} // namespace dglink
