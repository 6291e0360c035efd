// A station's port: each device's link recorded in the ledger before and after the wire.
#include "station.h"

#include <unistd.h>

#include <iostream>

#include "shown_text.h"

namespace dglink {

namespace {

// The row as the F/A group shows it.
constexpr const char *kSerialRow = "8.USB S/N";

// Adds up every state in the map. ServePort subtracts the codes left from this sum to show how
// many are given.
size_t Total(const std::map<CodeState, size_t> &counts) {
    size_t n = 0;
    for (const auto &[s, c] : counts)
        n += c;
    return n;
}

// Takes the outcomes ServePort lets through: a Gone device and one that found no code left have
// turned off before the call, so devices equals ok + ng + lost + failed.
void Count(PortTally &t, Outcome::Kind k) {
    ++t.devices;
    switch (k) {
    case Outcome::Kind::Ok:
        ++t.ok;
        break;
    case Outcome::Kind::Ng:
        ++t.ng;
        break;
    case Outcome::Kind::Lost:
        ++t.lost;
        break;
    case Outcome::Kind::NotSent:
        ++t.failed;
        break;
    case Outcome::Kind::Gone:
        break;
    }
}

// The state stored once a code has gone out. Lost becomes Unknown, because without an answer
// nobody can tell whether the device stored the code.
CodeState LedgerStateOf(Outcome::Kind k) {
    switch (k) {
    case Outcome::Kind::Ok:
        return CodeState::Ok;
    case Outcome::Kind::Ng:
        return CodeState::Ng;
    default:
        return CodeState::Unknown;
    }
}

// ServePort prints this only for a code that was sent, so the default stands for Lost.
const char *AnswerWord(Outcome::Kind k) {
    switch (k) {
    case Outcome::Kind::Ok:
        return "OK";
    case Outcome::Kind::Ng:
        return "NG";
    default:
        return "without answer";
    }
}

// The claim for one device: the next code, or the one --serial names.
bool Claim(const PortJob &job, const Giver &g, std::string *code, std::string *why) {
    if (job.serial.empty()) return job.ledger->claim(g, job.reuseNg, code, why);
    // Cleared first, so a refused claim leaves no code behind.
    code->clear();
    // forceClaim needs both the force flag and the log; with either missing, the named code goes
    // through the ledger's ordinary claimCode.
    bool ok = job.force && job.failures ? job.failures->forceClaim(job.serial, why)
                                        : job.ledger->claimCode(g, job.serial, job.reuseNg, why);
    if (ok) *code = job.serial;
    return ok;
}

} // namespace

void Console::line(const std::string &port, const std::string &text) {
    // Both streams share this one mutex, so an output line and an error line of two ports cannot
    // mix.
    std::lock_guard<std::mutex> hold(mutex_);
    std::cout << port << ": " << text << std::endl;
}

void Console::error(const std::string &port, const std::string &text) {
    std::lock_guard<std::mutex> hold(mutex_);
    std::cerr << "dglink: " << port << ": " << text << std::endl;
}

// A state with no entry counts as 0. With 5 Free and 2 Ng the result is 5, or 7 when reuseNg is
// set.
size_t CodesLeft(const std::map<CodeState, size_t> &counts, bool reuseNg) {
    auto at = [&](CodeState s) {
        auto it = counts.find(s);
        return it == counts.end() ? size_t{0} : it->second;
    };
    return at(CodeState::Free) + (reuseNg ? at(CodeState::Ng) : 0);
}

void ServePort(const PortJob &job, std::atomic<bool> &stop, std::atomic<bool> &done,
               Console &console, PortTally *tally) {
    const std::string &port = job.socket;
    int number = 0;
    std::string why;
    while (!stop && !done) {
        std::map<CodeState, size_t> counts;
        // Read afresh for each device, since other ports may have taken codes from the same ledger
        // meanwhile.
        if (!job.ledger->counts(&counts, &why)) {
            console.error(port, why);
            tally->ledgerError = true;
            break;
        }
        // With a named serial the counts do not decide: the round runs, and the claim accepts or
        // refuses the code.
        size_t left = job.serial.empty() ? CodesLeft(counts, job.reuseNg) : 1;
        if (left == 0) {
            done = true;
            break;
        }
        size_t total = Total(counts);
        console.line(port, "given " + std::to_string(total - left) + ", " + std::to_string(left) +
                               " left: waiting for a device");
        auto device = WaitForDevice(job.socket, job.limits, stop, &why);
        if (!device) {
            // A null device after stop or done is a normal end; otherwise the wait itself failed
            // and is reported.
            if (!stop && !done) {
                console.error(port, ShownText(why));
                tally->noDevice = true;
            }
            break;
        }
        // Numbers rise with each connection, also for devices that leave early. The same giver
        // goes into the claim and the finish.
        std::string name = job.socket + "#" + std::to_string(++number);
        Giver giver{job.station, name, static_cast<int64_t>(getpid())};
        console.line(name, std::string("device connected: waiting for its link (run ") +
                               kSerialRow + " in F/A TEST on it)");
        LinkHooks hooks;
        hooks.claim = [&](std::string *code, std::string *err) {
            return Claim(job, giver, code, err);
        };
        hooks.answered = [&](const Outcome &o) {
            std::string err;
            // A failed write does not undo the link: the code stays sent in the ledger, and the
            // device is still counted by its answer.
            if (!job.ledger->finish(giver, o.code, LedgerStateOf(o.kind), o.detail, &err)) {
                console.error(name, err + " (" + o.code + " stays sent)");
                tally->ledgerError = true;
            }
        };
        Outcome out = RunLink(*device, job.limits, stop, hooks);
        // Closes this connection before the result is printed and the next wait begins.
        device.reset();
        if (out.kind == Outcome::Kind::Gone && out.timedOut) {
            console.error(name, ShownText(out.detail));
            tally->noDevice = true;
            break;
        }
        if (out.kind == Outcome::Kind::Gone) continue; // left before its link
        // This outcome is of kind NotSent, so it must be caught before Count, which would tally it
        // as failed.
        if (out.noCodeLeft) {
            console.line(name, "no code is left for this device");
            done = true;
            break;
        }
        Count(*tally, out.kind);
        std::string detail = out.detail.empty() ? "" : " (" + ShownText(out.detail) + ")";
        if (out.kind == Outcome::Kind::NotSent) {
            std::string err;
            if (job.failures && !job.failures->noteFailure(out.detail, &err))
                console.error(name, err);
            console.line(name, "link failed" + detail);
            // No code was used up, so the loop goes on, and a named serial can still go to the
            // next device.
            continue;
        }
        console.line(name, out.code + " " + AnswerWord(out.kind) + detail);
        // A named serial ends the port once it was sent, whether the answer was OK, NG or none.
        if (!job.serial.empty()) {
            done = true;
            break;
        }
    }
}

} // namespace dglink
