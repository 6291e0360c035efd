// The page's sockets: in-memory queues behind the host's sockets, paired inside one process
// or carried to another tab by the page's worker (here a pump between two instances, as the
// worker does over its channel), and the cable's join over them.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <thread>

#include "core/host.h"
#include "host/usb_cable.h"
#include "host/web/queue_sockets.h"
#include "support/forwarding_host.h"

namespace {

using sim::FileResult;
using sim::OutgoingEvent;
using sim::QueueSockets;

constexpr const char *kCable = "tabs";

struct QueueSocketsTest : ::testing::Test {
    QueueSocketsTest() { a.open(kCable); }
    QueueSockets a{"no sockets here"};

    int Handle(FileResult r) {
        EXPECT_TRUE(r.ok()) << r.error;
        return static_cast<int>(r.value);
    }
    std::string Receive(QueueSockets &s, int h, bool peek = false) {
        char buf[64];
        FileResult r = s.receive(h, buf, sizeof buf, false, peek);
        return r.ok() ? std::string(buf, static_cast<size_t>(r.value))
                      : "errno " + std::to_string(r.error);
    }
    void Send(QueueSockets &s, int h, const std::string &bytes) {
        EXPECT_EQ(s.send(h, bytes.data(), bytes.size(), true).value,
                  static_cast<int64_t>(bytes.size()));
    }
};

TEST_F(QueueSocketsTest, TheyWorkOnlyOnceOpenedAndOnlyAtTheCablesName) {
    QueueSockets closed("no sockets here");
    EXPECT_EQ(closed.unavailable(), "no sockets here");
    EXPECT_EQ(closed.listen(kCable, false).error, ENOTSUP);
    EXPECT_EQ(closed.connect(kCable).error, ENOTSUP);
    EXPECT_EQ(a.unavailable(), "");
    EXPECT_EQ(a.listen("/tmp/pc.sock", true).error, EACCES);
    EXPECT_EQ(a.connect("/tmp/pc.sock").error, ECONNREFUSED);
    EXPECT_EQ(a.connect(kCable).error, ECONNREFUSED); // nobody listens yet
    int l = Handle(a.listen(kCable, false));
    EXPECT_EQ(a.listen(kCable, false).error, EADDRINUSE);
    EXPECT_TRUE(a.listening());
    EXPECT_EQ(a.close(l).value, 0);
    EXPECT_FALSE(a.listening());
    EXPECT_EQ(a.close(l).error, EBADF);
}

TEST_F(QueueSocketsTest, AConnectPairsWithTheListenersAcceptBothWays) {
    int l = Handle(a.listen(kCable, true));
    EXPECT_EQ(a.accept(l, false).error, EAGAIN); // a non-blocking listener: none waits
    EXPECT_EQ(a.poll(l, sim::kSocketReadable, 0).value, 0);
    int c = Handle(a.connect(kCable));
    EXPECT_EQ(a.poll(l, sim::kSocketReadable, 0).value, sim::kSocketReadable);
    int s = Handle(a.accept(l, false));
    EXPECT_EQ(Receive(a, s), "errno " + std::to_string(EAGAIN)); // nothing there, no wait
    EXPECT_EQ(a.poll(s, sim::kSocketReadable, 0).value, 0);
    EXPECT_EQ(a.poll(s, sim::kSocketWritable, 0).value, sim::kSocketWritable);
    Send(a, c, "hello");
    EXPECT_EQ(a.poll(s, sim::kSocketReadable, -1).value, sim::kSocketReadable);
    EXPECT_EQ(Receive(a, s, true), "hello"); // a peek leaves them
    EXPECT_EQ(Receive(a, s), "hello");
    Send(a, s, "back");
    EXPECT_EQ(Receive(a, c), "back");
}

TEST_F(QueueSocketsTest, AClosedPeerReadsAsTheEndAfterItsLastBytes) {
    int l = Handle(a.listen(kCable, false));
    int c = Handle(a.connect(kCable));
    int s = Handle(a.accept(l, false));
    Send(a, c, "last");
    EXPECT_EQ(a.close(c).value, 0);
    unsigned ended = sim::kSocketReadable | sim::kSocketPeerClosed | sim::kSocketHungUp;
    EXPECT_EQ(a.poll(s, sim::kSocketReadable | sim::kSocketPeerClosed, 0).value, ended);
    EXPECT_EQ(Receive(a, s), "last");
    EXPECT_EQ(Receive(a, s), ""); // the end
    EXPECT_EQ(a.send(s, "x", 1, true).error, EPIPE);
    // A connection never accepted ends with its listener.
    int waiting = Handle(a.connect(kCable));
    EXPECT_EQ(a.close(l).value, 0);
    EXPECT_EQ(Receive(a, waiting), "");
}

TEST_F(QueueSocketsTest, AFullQueueRefusesAndAFullSendBufferWaitsForTheReader) {
    int l = Handle(a.listen(kCable, false));
    for (int i = 0; i < 4; ++i)
        Handle(a.connect(kCable));
    EXPECT_EQ(a.connect(kCable).error, EAGAIN);
    int s = Handle(a.accept(l, false));
    int c = Handle(a.connect(kCable)); // room again
    ASSERT_EQ(a.setSendBuffer(c, 4).value, 0);
    EXPECT_EQ(a.send(c, "123456", 6, false).value, 4);
    EXPECT_EQ(a.send(c, "56", 2, false).error, EAGAIN);
    EXPECT_EQ(a.poll(c, sim::kSocketWritable, 0).value, 0);
    (void)s;
}

TEST_F(QueueSocketsTest, AWaitEndsWhenBytesComeFromAnotherThread) {
    int l = Handle(a.listen(kCable, false));
    int c = Handle(a.connect(kCable));
    int s = Handle(a.accept(l, false));
    std::thread writer([&] { Send(a, c, "late"); });
    char buf[8];
    FileResult r = a.receive(s, buf, sizeof buf, true, false);
    writer.join();
    EXPECT_EQ(std::string(buf, static_cast<size_t>(r.value)), "late");
}

// Two tabs: what one's worker takes it hands to the other's, as over the page's channel.
struct Tabs : QueueSocketsTest {
    Tabs() { b.open(kCable); }
    QueueSockets b{"no sockets here"};
    std::map<int, int> aToB, bToA; // a connection's id in one tab, its id in the other

    // Carries one side's events to the other, as the worker does.
    void Carry(QueueSockets &from, QueueSockets &to, std::map<int, int> &ids,
               std::map<int, int> &back) {
        for (const OutgoingEvent &e : from.takeOutgoing()) {
            if (e.kind == OutgoingEvent::Connect) {
                int id = to.acceptRemote();
                if (id < 0) {
                    from.hangUp(e.id);
                    continue;
                }
                ids[e.id] = id;
                back[id] = e.id;
            } else if (e.kind == OutgoingEvent::Data && ids.count(e.id)) {
                to.deliver(ids[e.id], e.bytes.data(), e.bytes.size());
            } else if (e.kind == OutgoingEvent::Closed && ids.count(e.id)) {
                to.hangUp(ids[e.id]);
            }
        }
    }
    void Pump() {
        a.setRemoteListener(b.listening());
        b.setRemoteListener(a.listening());
        Carry(a, b, aToB, bToA);
        Carry(b, a, bToA, aToB);
    }
};

TEST_F(Tabs, AConnectionToTheOtherTabsListenerCarriesBytesAndItsEnd) {
    int l = Handle(b.listen(kCable, false));
    EXPECT_EQ(a.connect(kCable).error, ECONNREFUSED); // not heard of yet
    Pump();
    EXPECT_EQ(a.listen(kCable, false).error, EADDRINUSE); // the other tab listens there
    int c = Handle(a.connect(kCable));
    Send(a, c, "hello");
    Pump();
    int s = Handle(b.accept(l, false));
    EXPECT_EQ(Receive(b, s), "hello");
    Send(b, s, "back");
    EXPECT_EQ(Receive(a, c), "errno " + std::to_string(EAGAIN)); // not carried yet
    Pump();
    EXPECT_EQ(Receive(a, c), "back");
    EXPECT_EQ(b.close(s).value, 0);
    Pump();
    EXPECT_EQ(Receive(a, c), "");
    EXPECT_EQ(a.close(c).value, 0);
    Pump();
    EXPECT_TRUE(a.takeOutgoing().empty()); // nothing is left of it
}

TEST_F(Tabs, ATabThatGoesAwayEndsItsConnections) {
    (void)Handle(b.listen(kCable, false));
    Pump();
    int c = Handle(a.connect(kCable));
    Pump();
    for (auto [mine, theirs] : aToB)
        a.hangUp(mine); // the worker heard that the other tab closed
    EXPECT_EQ(a.poll(c, sim::kSocketReadable, 0).value & sim::kSocketHungUp, sim::kSocketHungUp);
    EXPECT_EQ(Receive(a, c), "");
}

// The cable's two ends join over these sockets where a path is only a name (no socket
// file is made, looked at or removed).
class ThisHost : public dgtest::ForwardingHost {
  public:
    explicit ThisHost(sim::HostSockets &s) : sockets_(s) {}
    sim::HostSockets &sockets() override { return sockets_; }
    int standardInput() override { return 0; }
    bool inputWaiting(int) override { return true; }
    bool isTerminal(int) override { return false; }

  private:
    sim::HostSockets &sockets_;
};

TEST_F(QueueSocketsTest, TheCablesEndsJoinAndGreetOverThem) {
    ThisHost host(a);
    sim::SetHost(&host);
    std::string hostError, deviceError;
    sim::CableJoin hostEnd, deviceEnd;
    std::thread unit([&] { hostEnd = sim::UsbCable::Connect("host:tabs", &hostError); });
    deviceEnd = sim::UsbCable::Connect("device:tabs", &deviceError);
    unit.join();
    sim::SetHost(nullptr);
    ASSERT_TRUE(hostEnd.socket) << hostError;
    ASSERT_TRUE(deviceEnd.socket) << deviceError;
    EXPECT_TRUE(hostEnd.host);
    EXPECT_FALSE(deviceEnd.host);
    EXPECT_EQ(hostEnd.peer.vendor, sim::UnitDevInfo().vendor);
    EXPECT_EQ(hostEnd.peer.product, sim::UnitDevInfo().product);
    EXPECT_FALSE(a.listening()); // the listener went with the join: nobody else may come
    sim::SetHost(&host);
    hostEnd.socket.reset();
    deviceEnd.socket.reset();
    sim::SetHost(nullptr);
}

} // namespace
