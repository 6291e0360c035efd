// PC link model: the PC's messages served against the drives it may see and the program's
// pass-through callback, and the named state of the link.
#include "models/pc_link.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/clock.h"
#include "core/registry.h"
#include "models/disks.h"

namespace sim {

namespace {

constexpr uint64_t kHostQueryPacesUs = 500000; // a wait for the host keeps time paced this long

// The platform's own handler: the drive is there for the host.
int16_t DriveShown() {
    return 0;
}

void CutOff(PcLink &l, const std::string &why) {
    l.lastError = why;
    std::fprintf(stderr, "dgsim: PC link: closing the connection: %s\n", why.c_str());
    pclink::Message err;
    err.type = pclink::Type::Error;
    err.text = why;
    std::string ignored;
    (void)l.port->send(err, &ignored);
    l.port->dropPc();
}

void HostGone(PcLink &l) {
    if (!l.pcGreeted) return;
    l.pcGreeted = false;
    if (l.onHostChange) l.onHostChange(false);
}

// A message from the PC before it said hello, or its hello.
void Greet(PcLink &l, const pclink::Message &m) {
    if (m.type != pclink::Type::Hello) return CutOff(l, "the first message must be hello");
    if (m.version != pclink::kVersion)
        return CutOff(l, "protocol version " + std::to_string(m.version) + " (this device speaks " +
                             std::to_string(pclink::kVersion) + ")");
    pclink::Message reply;
    reply.type = pclink::Type::HelloReply;
    std::string why;
    if (!l.port->send(reply, &why)) return CutOff(l, why);
    l.pcGreeted = true;
    if (l.onHostChange) l.onHostChange(true);
}

pclink::Message Listing(const PcLink &l) {
    pclink::Message m;
    m.type = pclink::Type::Listing;
    std::vector<int16_t> drives = l.visibleDrives();
    for (size_t lun = 0; lun < drives.size(); ++lun) {
        if (!l.disks.list) break;
        for (pclink::Entry e : l.disks.list(drives[lun])) {
            if (m.entries.size() == pclink::kMaxEntries) break;
            e.lun = static_cast<uint8_t>(lun);
            m.entries.push_back(e);
        }
    }
    return m;
}

pclink::Message FileData(const PcLink &l, const pclink::Message &req) {
    pclink::Message m;
    m.type = pclink::Type::FileData;
    m.status = pclink::kFileMissing;
    std::vector<int16_t> drives = l.visibleDrives();
    if (req.lun >= drives.size() || !l.disks.read) return m;
    uint32_t size = 0;
    auto data = l.disks.read(drives[req.lun], req.text, pclink::kMaxFileData, &size);
    if (!data) return m;
    m.status = pclink::kFileOk;
    m.text = data->substr(0, pclink::kMaxFileData);
    m.size = size;
    return m;
}

// The request reaches the program as its text with a NUL after it.
pclink::Message PassRequest(PcLink &l, const pclink::Message &req) {
    char buffer[pclink::kMaxPassThrough + 1] = {};
    std::memcpy(buffer, req.text.data(), req.text.size());
    if (l.passThrough) l.passThrough(buffer, static_cast<uint32_t>(req.text.size()), 0);
    pclink::Message m;
    m.type = pclink::Type::RequestDone;
    return m;
}

// The program writes its answer into a zeroed buffer; only up to its NUL goes back.
pclink::Message PassAnswer(PcLink &l) {
    char buffer[pclink::kMaxPassThrough + 1] = {};
    if (l.passThrough) l.passThrough(buffer, pclink::kMaxPassThrough, 1);
    pclink::Message m;
    m.type = pclink::Type::AnswerText;
    m.text.assign(buffer, strnlen(buffer, pclink::kMaxPassThrough));
    return m;
}

pclink::Message Reply(PcLink &l, const pclink::Message &req) {
    switch (req.type) {
    case pclink::Type::List:
        return Listing(l);
    case pclink::Type::Read:
        return FileData(l, req);
    case pclink::Type::Request:
        return PassRequest(l, req);
    case pclink::Type::Answer:
        return PassAnswer(l);
    default:
        break;
    }
    pclink::Message hello;
    hello.type = pclink::Type::HelloReply;
    return hello;
}

// The trace shows a name as it is, its bytes outside printable ASCII as \xNN.
std::string Escaped(const std::string &s) {
    std::string out;
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += c >= 0x20 && c <= 0x7E ? std::string(1, ch) : std::string(hex);
    }
    return out;
}

// The drive's files whose paths the protocol can carry (printable ASCII, at most kMaxPath
// characters); the trace names each one left out.
std::vector<pclink::Entry> LinkListing(Disks &disks, const TraceSink &trace, int16_t drive) {
    std::vector<pclink::Entry> out;
    for (const DiskEntry &e : disks.list(drive)) {
        if (e.folder) continue;
        if (e.path.size() > pclink::kMaxPath || !pclink::PrintableAscii(e.path)) {
            trace("dgsim: PC link: not listed: " + std::string(1, disks.letter(drive)) + ":" +
                  Escaped(e.path) + " (the link carries only paths of printable ASCII, at most " +
                  std::to_string(pclink::kMaxPath) + " characters)\n");
            continue;
        }
        out.push_back({0, e.path, static_cast<uint32_t>(e.size)});
    }
    return out;
}

} // namespace

PcLink::PcLink() {
    existHandlers.fill(&DriveShown);
}

bool PcLink::startFails() const {
    return kFaultUmsStart.fires(failStart);
}

std::vector<int16_t> PcLink::visibleDrives() const {
    std::vector<int16_t> out;
    for (int16_t i = 0; i < kDrives; ++i) {
        // A drive the program hides is not asked whether it is there: the PC never sees
        // it, so a card's mount fault is not met through it.
        DgDeviceExistProc h = existHandlers[static_cast<size_t>(i)];
        if (h && h() == -1) continue;
        if (!disks.present || !disks.present(i)) continue;
        out.push_back(i);
    }
    return out;
}

void PcLinkPoll(PcLink &l) {
    if (!l.port) return;
    if (std::string why = l.port->pump(); !why.empty()) {
        CutOff(l, why);
        return HostGone(l);
    }
    bool had = l.port->pcConnected();
    if (l.port->acceptPc() && !had) l.acceptedAt = std::chrono::steady_clock::now();
    if (!l.port->pcConnected()) return HostGone(l);
    if (l.pcGreeted) {
        // A PC that closed its end is off the cable now, not at the next send.
        if (l.port->peerGone(!l.serviceRunning)) {
            l.port->dropPc();
            HostGone(l);
        }
        return; // its other messages wait for the service
    }
    // A silent peer would keep every PC off the cable.
    if (std::chrono::steady_clock::now() - l.acceptedAt > l.helloLimit)
        return CutOff(l, "no hello within " + std::to_string(l.helloLimit.count()) + " s");
    pclink::Message m;
    std::string why;
    switch (l.port->receive(&m, &why)) {
    case PcPort::Got::Message:
        return Greet(l, m);
    case PcPort::Got::Bad:
        return CutOff(l, why);
    case PcPort::Got::Closed:
        l.port->dropPc();
        return;
    case PcPort::Got::Nothing:
        return;
    }
}

void PcLinkNoteHostQuery(PcLink &l, const Clock &clock) {
    l.hostQueried = true;
    l.lastHostQueryUs = clock.uptimeUs();
    PcLinkPoll(l);
}

bool PcLinkServe(PcLink &l) {
    PcLinkPoll(l);
    if (!l.port || !l.pcGreeted) return false;
    pclink::Message m;
    std::string why;
    switch (l.port->receive(&m, &why)) {
    case PcPort::Got::Nothing:
        return false;
    case PcPort::Got::Closed:
        l.port->dropPc();
        HostGone(l);
        return false;
    case PcPort::Got::Bad:
        CutOff(l, why);
        HostGone(l);
        return false;
    case PcPort::Got::Message:
        break;
    }
    if (!l.port->send(Reply(l, m), &why)) {
        CutOff(l, why);
        HostGone(l);
    }
    return true;
}

void PcLinkReplacePort(PcLink &l, std::unique_ptr<PcPort> port) {
    HostGone(l);
    l.port = std::move(port);
    l.path.clear();
}

void PcLinkServiceEnded(PcLink &l) {
    if (!l.port || !l.pcGreeted) return;
    pclink::Message m;
    m.type = pclink::Type::LinkEnded;
    std::string why;
    if (!l.port->send(m, &why)) {
        CutOff(l, why);
        HostGone(l);
    }
}

bool PcLinkPacesTime(const PcLink &l, const Clock &clock) {
    if (!l.port || !l.port->outsideTheClock()) return false;
    if (l.pcGreeted || l.serviceRunning) return true;
    return l.hostQueried && clock.uptimeUs() - l.lastHostQueryUs < kHostQueryPacesUs;
}

void AttachPcLinkDisks(PcLink &l, Disks &disks, TraceSink trace) {
    l.disks.present = [&disks](int16_t drive) { return disks.ready(drive); };
    l.disks.list = [&disks, trace = std::move(trace)](int16_t drive) {
        return LinkListing(disks, trace, drive);
    };
    l.disks.read = [&disks](int16_t drive, const std::string &path, size_t max,
                            uint32_t *size) -> std::optional<std::string> {
        auto bytes = disks.readFile(drive, path);
        if (!bytes) return std::nullopt;
        *size = static_cast<uint32_t>(bytes->size());
        size_t n = bytes->size() < max ? bytes->size() : max;
        return std::string(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(n));
    };
}

void RegisterPcLinkKeys(Registry &r, PcLink &l) {
    r.add(
        "usb.pc", [&l] { return l.path; },
        [&l](const std::string &v) -> std::string {
            if (v == l.path) return {};
            if (l.checkOnly) {
                // Checking a value opens nothing: the run opens the socket once.
                if (std::string e = v.empty() ? "" : CheckPcPortPath(v); !e.empty()) return e;
                l.path = v;
                return {};
            }
            HostGone(l);
            l.port.reset();
            l.path.clear();
            if (v.empty()) return {};
            std::string why;
            l.port = OpenPcPort(v, &why);
            if (!l.port) return why;
            l.path = v;
            return {};
        },
        {.persist = false, .help = "local Unix socket a PC tool (dglink) connects to"});
    r.add(
        "usb.pc.hello_limit", [&l] { return std::to_string(l.helloLimit.count()); },
        [&l](const std::string &v) -> std::string {
            long long s;
            if (!ParseInt(v, &s) || s < 1 || s > PcLink::kHelloLimitMax)
                return "usb.pc.hello_limit: whole seconds from 1 to " +
                       std::to_string(PcLink::kHelloLimitMax) + " expected, got '" + v + "'";
            l.helloLimit = std::chrono::seconds(s);
            return {};
        },
        {.persist = false, .help = "seconds of wall time a connected PC has to say hello"});
    r.addReadOnly("usb.pc.connected", [&l] { return std::string(l.pcGreeted ? "1" : "0"); });
    r.addReadOnly("usb.pc.error", [&l] { return l.lastError; });
    r.addReadOnly("usb.ums.running", [&l] { return std::string(l.serviceRunning ? "1" : "0"); });
    r.addReadOnly("usb.ums.visible", [&l] {
        std::string out;
        for (int16_t drive : l.visibleDrives())
            out += (out.empty() ? "" : " ") + std::to_string(drive);
        return out;
    });
    AddFaultFlag(r, kFaultUmsStart, &l.failStart);
}

} // namespace sim
