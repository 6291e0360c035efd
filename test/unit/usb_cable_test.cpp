// The unit-to-unit cable against a scripted peer in this process: joining, the timing of
// what the peer sends (enumeration, data, leaving), and peers that break the cable's rules,
// which must end the cable as a disconnect without ever blocking the unit.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <unistd.h>

#include "device.h"
#include "host/usb_cable.h"
#include "platform/records.h"
#include "platform/usb.h"
#include "support/host_only.h"

namespace {

using sim::Frame;
using sim::FrameSocket;

// These values are written out here so that the scripts speak the wire format directly; the
// unknown-frame case below uses 9, which lies outside them.
constexpr uint16_t kHello = 1, kTime = 2, kData = 3, kEnum = 4, kBye = 5;

// Builds the payload of a stamped frame: the 64-bit microsecond stamp first, then the bytes of
// `rest`. Stamped(500, "hi") is therefore 10 bytes long, and Stamped(0) is a bare stamp of 8.
std::vector<uint8_t> Stamped(uint64_t us, const std::string &rest = {}) {
    std::vector<uint8_t> p;
    sim::PutU64(p, us);
    p.insert(p.end(), rest.begin(), rest.end());
    return p;
}

// The hello starts with a 16-bit version, here 1, followed by one role byte. A host's hello ends
// there, while a device's goes on with its identification.
std::vector<uint8_t> HostHello() {
    std::vector<uint8_t> p;
    sim::PutU16(p, 1);
    p.push_back(1); // host
    return p;
}

struct Sent {
    uint16_t type;
    std::vector<uint8_t> payload;
};

// A host unit that says hello, sends `frames` and hangs up.
class ScriptedHost {
  public:
    // Listening happens here and not on the thread, so the socket already exists when the test
    // passes cable() to Join. The process id in the path keeps test runs in parallel processes
    // apart.
    ScriptedHost(std::vector<Sent> frames, std::vector<uint8_t> hello = HostHello())
        : path_("/tmp/dg-cable-test-" + std::to_string(getpid())) {
        std::string err;
        listener_ = sim::FrameListener::Listen(path_, &err);
        EXPECT_TRUE(listener_) << err;
        // The script is moved into the closure because the constructor's parameters are gone
        // before the thread has finished with them.
        thread_ = std::thread([this, frames = std::move(frames), hello = std::move(hello)] {
            std::string e;
            // Without a unit the thread gives up after 5 s, so the join in the destructor cannot
            // wait forever.
            auto s = listener_->accept(5000, &e);
            if (!s) return;
            Frame f;
            (void)s->receive(&f, 5000); // the device's hello
            (void)s->send(kHello, hello);
            // The frames go out back to back; their timing lies in the stamps, not in when they
            // are sent. Send results are ignored because the unit may already have dropped the
            // cable over an earlier frame. The socket closes as the lambda returns, which is the
            // hang-up.
            for (const Sent &x : frames)
                (void)s->send(x.type, x.payload);
        });
    }
    // Destroying a std::thread that is still joinable ends the program, so the script is waited
    // for before the members go.
    ~ScriptedHost() { thread_.join(); }
    // The "device:" prefix gives the unit under test the device role, opposite to this peer.
    [[nodiscard]] std::string cable() const { return "device:" + path_; }

  private:
    std::string path_;
    std::unique_ptr<sim::FrameListener> listener_;
    std::thread thread_;
};

// Lets the unit's clock run to `us` through the cable's gate, as the device's waits do.
void RunTo(sim::Device &d, sim::UsbCable &cable, uint64_t us) {
    // Each round asks for at most 100 us and advances by what admit grants, so a smaller grant
    // just brings another round. On the way to 999 the last request is cut to the 99 us that
    // remain and the clock does not overshoot.
    while (d.clock.uptimeUs() < us) {
        uint64_t now = d.clock.uptimeUs();
        d.clock.advance(cable.admit(now, us - now < 100 ? us - now : 100));
    }
    (void)cable.admit(us, 1); // the next wait starts with what is due now
}

// Drains the whole queue and drops events of other types, so a second call reports just what was
// posted since the first.
std::vector<uint32_t> CableEvents(sim::Device &d) {
    std::vector<uint32_t> out;
    DgEvent ev;
    while (d.input.pop(&ev))
        if (ev.type == kEvUsbCable) out.push_back(ev.dwData);
    return out;
}

TEST(UsbCable, EnumerationDataAndLeavingArriveOneLatencyAfterTheirStamp) {
    DG_HOST_ONLY("Unix sockets");
    sim::Device d;
    // With a latency of 1000 us these stamps fall due at 1000, 1500, 4000 and 5000 us on the
    // unit's clock. The checks below sit on both sides of those limits.
    ScriptedHost host({{kEnum, Stamped(0)},
                       {kData, Stamped(500, "hi")},
                       {kTime, Stamped(3000)},
                       {kBye, Stamped(4000)}});
    d.usb.cable = host.cable();
    std::string err;
    auto cable = sim::UsbCable::Join(d, &err);
    ASSERT_TRUE(cable) << err;
    EXPECT_EQ(*d.registry.get("usb.role"), "1");
    EXPECT_EQ(*d.registry.get("usb.cable_peer"), "connected");

    // One microsecond before the enumeration is due, 0 + 1000.
    RunTo(d, *cable, 999);
    EXPECT_TRUE(CableEvents(d).empty()) << "enumerated at 1000 us, not before";
    RunTo(d, *cable, 1000);
    EXPECT_EQ(CableEvents(d), std::vector<uint32_t>{kUsbCableConnected});
    ASSERT_EQ(d.usb.device.inbox.size(), 1u);
    // The transfer is already in the inbox at 1000 us but carries its own due time, 500 + 1000, so
    // queueing and arrival are separate steps.
    EXPECT_EQ(d.usb.device.inbox.front().arrivalUs, 1500u);
    RunTo(d, *cable, 4999);
    EXPECT_EQ(*d.registry.get("usb.cable_peer"), "connected");
    RunTo(d, *cable, 5000);
    EXPECT_EQ(*d.registry.get("usb.cable_peer"), "gone");
    // The connect event was drained at 1000 us, which leaves the disconnect alone in the queue.
    EXPECT_EQ(CableEvents(d), std::vector<uint32_t>{kUsbCableDisconnected});
    EXPECT_EQ(*d.registry.get("usb.role"), "0");
    RunTo(d, *cable, 60000000); // the peer has gone: nothing holds the clock back
}

TEST(UsbCable, APeerThatBreaksTheRulesIsADisconnect) {
    DG_HOST_ONLY("Unix sockets");
    // Each script breaks one rule after a valid hello, so joining succeeds and the fault shows up
    // while the clock runs. The enumeration case adds a single byte to a frame that should hold a
    // stamp alone.
    const struct {
        const char *what;
        std::vector<Sent> frames;
    } cases[] = {
        {"time going back", {{kTime, Stamped(2000)}, {kTime, Stamped(1000)}}},
        {"an unknown frame", {{9, Stamped(100)}}},
        {"a stamp cut short", {{kTime, {1, 2, 3}}}},
        {"too much data", {{kData, Stamped(100, std::string(5000, 'x'))}}},
        {"a long enumeration", {{kEnum, Stamped(100, "x")}}},
        {"hanging up without a word", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sim::Device d;
        ScriptedHost host(c.frames);
        d.usb.cable = host.cable();
        std::string err;
        // Declared after the device and the host, so the cable is destroyed first and the host's
        // thread is joined after that.
        auto cable = sim::UsbCable::Join(d, &err);
        ASSERT_TRUE(cable) << err;
        // 100000 us lies well past the latest stamp plus latency, 2000 + 1000. That this call
        // returns at all shows the broken peer does not hold the clock.
        RunTo(d, *cable, 100000);
        EXPECT_EQ(*d.registry.get("usb.cable_peer"), "gone");
        // No connect event may appear either, not even for the malformed enumeration.
        EXPECT_EQ(CableEvents(d), std::vector<uint32_t>{kUsbCableDisconnected});
        EXPECT_TRUE(d.usb.device.inbox.empty());
    }
}

// A host unit that says hello and then keeps the cable busy with time frames of one stamp
// for `seconds`, never moving its clock on.
void StandStill(const std::string &path, uint64_t stamp, double seconds) {
    std::string e;
    // The listener is made on the peer's own thread, so the unit may try to join before the path
    // exists.
    auto listener = sim::FrameListener::Listen(path, &e);
    if (!listener) return;
    auto s = listener->accept(5000, &e);
    if (!s) return;
    Frame f;
    (void)s->receive(&f, 5000);
    (void)s->send(kHello, HostHello());
    // Wall time is measured, since the stamps never move. A failed send also ends the loop, so the
    // thread stops soon after the unit closes the cable. A frame every 20 ms keeps the peer from
    // looking silent.
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end && s->send(kTime, Stamped(stamp)))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// A peer whose clock stands still (stamp 0) or sits at the end of time holds the unit no
// longer than the stall limit, and the message says why.
TEST(UsbCable, APeerWhoseClockStandsStillIsDisconnectedWithAMessage) {
    DG_HOST_ONLY("Unix sockets");
    // With stamp 0 the frames keep coming but grant no progress. UINT64_MAX is the other extreme:
    // adding the 1000 us latency in 64 bits would wrap round to 999.
    const struct {
        uint64_t stamp;
        const char *message;
    } cases[] = {{0, "the peer's clock has not moved for 0.5 s of wall time (--hang-limit)"},
                 {UINT64_MAX, "the peer's clock is out of range (18446744073709551615 us)"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stamp);
        std::string path = "/tmp/dg-cable-still-" + std::to_string(getpid());
        // The peer stays for 4 s, longer than the 2 s allowed below, so its leaving cannot be what
        // ends the cable in time.
        std::thread host(StandStill, path, c.stamp, 4.0);
        sim::Device d;
        d.usb.cable = "device:" + path;
        std::string err;
        auto cable = sim::UsbCable::Join(d, &err);
        ASSERT_TRUE(cable) << err;
        // A short limit keeps the test quick, and it is the 0.5 s quoted in the expected message.
        cable->setStallLimit(std::chrono::milliseconds(500));
        testing::internal::CaptureStderr();
        auto start = std::chrono::steady_clock::now();
        RunTo(d, *cable, 100000);
        double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_LT(took, 2.0);
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        EXPECT_EQ(*d.registry.get("usb.cable_peer"), "gone");
        EXPECT_EQ(CableEvents(d), std::vector<uint32_t>{kUsbCableDisconnected});
        // The cable goes before the join so that this end is closed and the peer's next send
        // fails; the following round then uses the same path again.
        cable.reset();
        host.join();
    }
}

// A connection that never says hello is closed after its time; the unit that comes after it
// is joined. A second host never replaces a live socket, and a host removes only its own.
TEST(UsbCable, TheHostsSocketIsKeptForItsUnit) {
    DG_HOST_ONLY("Unix sockets");
    std::string path = "/tmp/dg-cable-slot-" + std::to_string(getpid());
    sim::Device d;
    d.usb.cable = "host:" + path;
    std::string secondHost;
    // The stray connection stays open until this lambda returns, so it is the unit's own time
    // limit that must get rid of it.
    std::thread peers([&] {
        std::string e;
        auto stray = FrameSocket::Connect(path, 5000, &e); // a probe that says nothing
        if (!stray) return;
        // The dash marks that the stray was connected. It remains if the second Listen wrongly
        // succeeds, which then fails the comparison below.
        secondHost = "-";
        if (!sim::FrameListener::Listen(path, &e)) secondHost = e;
        auto s = FrameSocket::Connect(path, 5000, &e);
        if (!s) return;
        std::vector<uint8_t> hello;
        sim::PutU16(hello, 1);
        hello.push_back(2);
        // Vendor, product, the two halves of the 32-bit interface number, then the input and
        // output report lengths.
        for (uint16_t v : {0x3F0, 0x0042, 3, 0, 8, 8})
            sim::PutU16(hello, v);
        (void)s->send(kHello, hello);
        Frame f;
        // Reading on keeps this end open while the test looks at the cable; the loop ends when the
        // unit closes it or after 5 s of silence.
        while (s->receive(&f, 5000) == sim::Received::Frame) {
        }
    });
    std::string err;
    testing::internal::CaptureStderr();
    auto cable = sim::UsbCable::Join(d, &err);
    std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(cable) << err;
    // The stray sent no identification, so this vendor can have come from the second connection
    // alone.
    EXPECT_EQ(d.usb.host.info().vendor, 0x3F0);
    EXPECT_NE(said.find("a connection was closed: the peer did not say hello within 2 s"),
              std::string::npos)
        << said;
    EXPECT_EQ(secondHost, "another unit listens at " + path + "; not replacing its socket");
    cable.reset();
    peers.join();

    // The first listener's socket was replaced by another's: it leaves that one in place.
    std::string e;
    auto first = sim::FrameListener::Listen(path, &e);
    ASSERT_TRUE(first) << e;
    ::unlink(path.c_str());
    // The name is free after the unlink, so a new socket file appears under it while `first` still
    // holds its old listener.
    auto second = sim::FrameListener::Listen(path, &e);
    ASSERT_TRUE(second) << e;
    // Closing `first` must not unlink by name alone, as the name now belongs to `second`.
    first.reset();
    EXPECT_EQ(::access(path.c_str(), F_OK), 0) << "the first host removed the second's socket";
    second.reset();
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

TEST(UsbCable, JoiningRefusesAPeerOfTheSameRoleOrVersion) {
    DG_HOST_ONLY("Unix sockets");
    // One hello claims the unit's own role, 2. The other has the right role but version 7, so the
    // version is the reason to refuse it.
    std::vector<uint8_t> sameRole, otherVersion;
    sim::PutU16(sameRole, 1);
    sameRole.push_back(2); // a device, like this unit
    sim::PutU16(otherVersion, 7);
    otherVersion.push_back(1);
    for (const auto &hello : {sameRole, otherVersion}) {
        sim::Device d;
        ScriptedHost host({}, hello);
        d.usb.cable = host.cable();
        std::string err;
        EXPECT_FALSE(sim::UsbCable::Join(d, &err));
        EXPECT_FALSE(err.empty());
        // A refused join leaves the role as if nothing were plugged in.
        EXPECT_EQ(*d.registry.get("usb.role"), "0");
    }
}

TEST(UsbCable, TheHostUnitSeesTheDeviceAndEnumeratesItWhenItsPortOpens) {
    DG_HOST_ONLY("Unix sockets");
    sim::Device d;
    std::string path = "/tmp/dg-cable-host-" + std::to_string(getpid());
    d.usb.cable = "host:" + path;
    std::vector<Frame> got;
    std::thread device([&] {
        std::string e;
        auto s = FrameSocket::Connect(path, 5000, &e);
        if (!s) return;
        std::vector<uint8_t> hello;
        sim::PutU16(hello, 1);
        hello.push_back(2);
        for (uint16_t v : {0x3F0, 0x0042})
            sim::PutU16(hello, v);
        sim::PutU32(hello, 3);
        sim::PutU16(hello, 8);
        sim::PutU16(hello, 8);
        (void)s->send(kHello, hello);
        Frame f;
        while (s->receive(&f, 5000) == sim::Received::Frame) {
            got.push_back(f);
            // The device leaves as soon as it is enumerated. A bye stamped 0 is due at 1000 us,
            // inside the 2000 us run below.
            if (f.type == kEnum) (void)s->send(kBye, Stamped(0));
        }
    });
    std::string err;
    auto cable = sim::UsbCable::Join(d, &err);
    ASSERT_TRUE(cable) << err;
    EXPECT_EQ(*d.registry.get("usb.role"), "2");
    EXPECT_EQ(d.usb.host.info().vendor, 0x3F0);
    EXPECT_EQ(d.usb.host.info().product, 0x42);
    // Opening the host port is what makes the cable send the enumeration; joining alone gives just
    // the role and the identification.
    void *h = d.drivers.open("\\\\?\\USBHOST");
    ASSERT_NE(h, nullptr);
    RunTo(d, *cable, 2000);
    d.drivers.close(h);
    // Closing the cable ends the device's receive loop, and the join then makes `got` readable
    // without a race.
    cable.reset();
    device.join();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].type, kHello);
    // The enumeration is searched for and not expected at a fixed index, as other frames may come
    // between it and the hello.
    bool enumerated = false;
    for (const Frame &f : got)
        enumerated = enumerated || f.type == kEnum;
    EXPECT_TRUE(enumerated);
    EXPECT_FALSE(d.usb.host.attached()) << "the device left";
}

} // namespace
