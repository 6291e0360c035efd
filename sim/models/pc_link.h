// The production PC on the USB cable: a PC tool connected to the device's local Unix socket
// (usb.pc), the mass-storage service it talks to, the pass-through callback that carries
// its requests to the program, and the drive-exist handlers that decide which drives it
// sees. The socket is the bottom (sim/host/pc_port.cpp); everything here is the top.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/fault.h"
#include "core/trace.h"
#include "pclink/protocol.h"
#include "platform/usb_storage.h"

namespace sim {

class Clock;
class Disks;
class Registry;

// The listening socket and the one PC connected to it.
class PcPort {
  public:
    virtual ~PcPort() = default;
    // Takes a PC that is waiting to connect, if none is connected; true when one was taken.
    // Every other PC waiting is told that one is connected and turned away at once.
    virtual bool acceptPc() = 0;
    // The connected PC closed its end. With nothing of it left to read, or when withPending
    // (no one will read what it left: the service does not run).
    [[nodiscard]] virtual bool peerGone(bool /*withPending*/) { return false; }
    // Moves queued replies to the PC; a reason when the PC has not taken them in time (it
    // stopped reading): the caller cuts it off. Sends never wait on the PC.
    virtual std::string pump() { return {}; }
    [[nodiscard]] virtual bool pcConnected() const = 0;
    enum class Got { Message, Nothing, Closed, Bad };
    virtual Got receive(pclink::Message *out, std::string *why) = 0; // never waits
    virtual bool send(const pclink::Message &m, std::string *why) = 0;
    virtual void dropPc() = 0;
    // A PC outside the simulator (a tool on the socket) lives on the wall clock, and the
    // device's time follows it while they talk; one inside it does not.
    [[nodiscard]] virtual bool outsideTheClock() const { return true; }
};
// Listens on path (a local Unix socket, created 0600); null with *why when it cannot.
std::unique_ptr<PcPort> OpenPcPort(const std::string &path, std::string *why);
// What OpenPcPort would refuse about path, found without opening anything: empty when
// path may be tried.
std::string CheckPcPortPath(const std::string &path);

// The files of the drives, as the PC reads them over mass storage.
struct LinkDisks {
    std::function<bool(int16_t drive)> present;
    std::function<std::vector<pclink::Entry>(int16_t drive)> list; // paths from the root
    // The first max bytes of a file and its whole size; empty when it is not there.
    std::function<std::optional<std::string>(int16_t drive, const std::string &path, size_t max,
                                             uint32_t *size)>
        read;
};

struct PcLink {
    static constexpr int kDrives = 26;
    static constexpr uint64_t kAccessShowsUs = 300000; // state 1 lasts this after a message

    std::string path;       // usb.pc: empty while no PC tool can connect
    bool checkOnly = false; // a device that only checks values: usb.pc opens nothing
    std::unique_ptr<PcPort> port;
    bool pcGreeted = false; // the connected PC said hello: a host is on the cable
    // usb.pc.hello_limit: wall time, as the PC lives; a silent peer is cut off after it.
    static constexpr long long kHelloLimitMax = 3600;
    std::chrono::seconds helloLimit{5};
    std::chrono::steady_clock::time_point acceptedAt;
    bool serviceRunning = false;
    bool failStart = false;                // fault.ums_start
    [[nodiscard]] bool startFails() const; // the mass-storage service cannot start
    std::string lastError;                 // why the last PC was cut off
    uint64_t lastHostQueryUs = 0;
    bool hostQueried = false;
    DgPassThroughProc passThrough = nullptr;
    std::array<DgDeviceExistProc, kDrives> existHandlers{};
    LinkDisks disks;
    // Told when a host comes or goes (the USB port posts the cable events).
    std::function<void(bool connected)> onHostChange;

    PcLink();
    // Drives the PC would see now: present, and not hidden by their handler.
    [[nodiscard]] std::vector<int16_t> visibleDrives() const;
};

// Looks at the socket: takes a new PC, reads its hello, notices one that left. Called as
// the device runs and by the service.
void PcLinkPoll(PcLink &l);
// The program asked the USB port whether a host is connected: it waits for the PC.
void PcLinkNoteHostQuery(PcLink &l, const Clock &clock);
// Serves one message of the PC if one has come; true when one was served.
bool PcLinkServe(PcLink &l);
// Puts another PC (or none) on the cable: the one before leaves it.
void PcLinkReplacePort(PcLink &l, std::unique_ptr<PcPort> port);
// The service stopped: the PC is told so.
void PcLinkServiceEnded(PcLink &l);
// Whether virtual time must follow the wall clock now: the device waits for or talks to a
// PC, which lives outside the virtual clock.
[[nodiscard]] bool PcLinkPacesTime(const PcLink &l, const Clock &clock);

// The drives' files as the PC reads them: those of disks, each path the link cannot carry
// left out and named on the trace.
void AttachPcLinkDisks(PcLink &l, Disks &disks, TraceSink trace);

// usb.pc, usb.pc.connected, usb.pc.error, usb.ums.*, fault.ums_start.
void RegisterPcLinkKeys(Registry &r, PcLink &l);

// Faults of this part (core/fault.h).
inline constexpr Fault kFaultUmsStart{
    .key = "fault.ums_start",
    .doc = "the USB mass-storage service cannot start",
    .where = "the mass-storage service",
    .more = "the status callback sees state 3 until it ends the service"};

} // namespace sim
