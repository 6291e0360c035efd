// The USB port models through the platform calls: role answers, attachments and their
// information, the cable events, sends and the hand-over of received data to callbacks;
// and the framed-message socket the cables run on.
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "host/frame_socket.h"
#include "platform/sdklib.h"
#include "platform/usb.h"
#include "support/host_only.h"
#include "support/sim_fixture.h"

namespace {

using dgtest::SimTest;

// Goes through the platform's file and control calls, as the device programs do, while the tests
// reach behind them into `dev` to plug things in and deliver data.
class UsbPorts : public SimTest {
  protected:
    DgHandle Open(const char *name, uint32_t flags = kUsbFlagsPort) {
        return CreateFile(name, kUsbAccessRead, kUsbShareRead, nullptr, kUsbCreateNew, flags,
                          nullptr);
    }
    // Data passes both ways through `in`: sends and callback pointers go in, and the device
    // information is written back into it. That is why the const is cast away. The default null
    // with length 0 is also how a callback is removed.
    int16_t Ioctl(DgHandle h, uint32_t code, const void *in = nullptr, uint32_t n = 0) {
        uint32_t count = 0;
        return DeviceIoControl(h, code, const_cast<void *>(in), n, nullptr, 0, &count, nullptr);
    }
};

// A data path that keeps what the port sends.
struct Recorder : sim::UsbLink {
    std::vector<std::vector<uint8_t>> got;
    bool carry(const std::vector<uint8_t> &b) override {
        got.push_back(b);
        return true;
    }
};

// A global, because the port takes a plain function pointer with no context argument. The test
// that reads it clears it first.
std::string g_received;
// Appends as a C string, so the port has to hand over a buffer that ends in a zero byte, although
// the transfers below do not include one.
void Receive(char *buffer) {
    g_received += buffer;
}

TEST_F(UsbPorts, RoleAnswersWhatIsPluggedIn) {
    // The last row has something on both ports: the connected host wins over the dongle, and the
    // unit answers 1, not 2.
    const struct {
        const char *hostConnected, *hostDevice;
        int16_t role;
    } cases[] = {
        {"0", "none", 0},
        {"1", "none", 1},
        {"0", "mouse", 2},
        {"1", "dongle", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.hostConnected) + " " + c.hostDevice);
        Set("usb.host_connected", c.hostConnected);
        Set("usb.host_device", c.hostDevice);
        // These arguments are those of a role probe and differ from Open's; a later test shows
        // that such an open posts no cable event.
        DgHandle h = CreateFile(kDevUsb, 0xC0000000, 0, nullptr, 3, 0, nullptr);
        EXPECT_EQ(Ioctl(h, kIoctlUsbRole), c.role);
        EXPECT_EQ(CloseHandle(h), 1);
    }
}

TEST_F(UsbPorts, AttachmentsReportTheirInformationInTheFirstTwelveBytes) {
    // The twelve bytes are two 16-bit ids, a 32-bit interface number and two 16-bit report
    // lengths. The short text form leaves the last three fields at 0, and 0x10203 checks that the
    // interface is not cut to 16 bits.
    const struct {
        const char *text;
        DgUsbDevInfo info;
    } cases[] = {
        {"dongle", {0x3F0, 0x0002, 3, 8, 8}},
        {"mouse", {0x1209, 0x000A, 3, 4, 0}},
        {"0x3F0:0x1234", {0x3F0, 0x1234, 0, 0, 0}},
        {"0x1234:0x5678:0x10203:64:32", {0x1234, 0x5678, 0x10203, 64, 32}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Set("usb.host_device", c.text);
        DgHandle h = Open(kDevUsbHost);
        uint8_t buffer[kUsbDevInfoBufferSize];
        // The filler makes untouched bytes recognisable: offsets 0 to 11 are overwritten and
        // offset 12 must still hold 0xAA.
        std::memset(buffer, 0xAA, sizeof buffer);
        ASSERT_EQ(Ioctl(h, kIoctlUsbDevInfo, buffer, sizeof buffer), 1);
        DgUsbDevInfo got;
        // Copied out because a byte buffer need not be aligned for the struct.
        std::memcpy(&got, buffer, sizeof got);
        EXPECT_EQ(got.wVendorId, c.info.wVendorId);
        EXPECT_EQ(got.wProductId, c.info.wProductId);
        EXPECT_EQ(got.dwInterface, c.info.dwInterface);
        EXPECT_EQ(got.wInReportLen, c.info.wInReportLen);
        EXPECT_EQ(got.wOutReportLen, c.info.wOutReportLen);
        EXPECT_EQ(buffer[12], 0xAA) << "the driver writes 12 bytes";
        CloseHandle(h);
    }
    // With nothing attached the call itself reports 0, which is how a caller tells an empty port
    // from a device.
    Set("usb.host_device", "none");
    DgHandle h = Open(kDevUsbHost);
    uint8_t buffer[kUsbDevInfoBufferSize] = {};
    EXPECT_EQ(Ioctl(h, kIoctlUsbDevInfo, buffer, sizeof buffer), 0);
    CloseHandle(h);
}

TEST_F(UsbPorts, MalformedAttachmentsAreRefused) {
    // An attachment has two or five fields, so three are refused. 0x10000 is one more than 16 bits
    // can hold, tried once as a vendor and once as the last report length.
    for (const char *bad : {"", "keyboard", "0x10000:1", "1:2:3", "1:2:3:4:0x10000", "-1:2"}) {
        SCOPED_TRACE(bad);
        // The registry answers with an error text, empty on success, and the check below shows
        // that the old value stands.
        EXPECT_NE(dev.registry.set("usb.host_device", bad), "");
        EXPECT_EQ(*dev.registry.get("usb.host_device"), "none");
    }
}

TEST_F(UsbPorts, CableChangesAndADeviceModeOpenPostTheCableEvents) {
    // Takes one event off the queue and gives 0 for any other type, so the order of the events is
    // checked along with their values.
    auto next = [&] {
        DgEvent ev{};
        EXPECT_TRUE(dev.input.pop(&ev));
        return ev.type == kEvUsbCable ? ev.dwData : 0u;
    };
    // The cable event comes even though no port is open yet.
    dev.usb.device.setHostConnected(true);
    EXPECT_EQ(next(), kUsbCableConnected);
    DgHandle probe = CreateFile(kDevUsb, 0xC0000000, 0, nullptr, 3, 0, nullptr);
    EXPECT_TRUE(dev.input.empty()) << "role detection does not attach the device function";
    DgHandle h = Open(kDevUsb);
    EXPECT_EQ(next(), kUsbCableConnected) << "the host enumerates the opened device side";
    dev.usb.device.setHostConnected(false);
    EXPECT_EQ(next(), kUsbCableDisconnected);
    CloseHandle(probe);
    CloseHandle(h);
}

TEST_F(UsbPorts, DeviceSideSendsOnlyWhileEnabledWithAHost) {
    Recorder host;
    DgHandle h = Open(kDevUsb);
    const char text[] = "hello";
    // The sends walk through the conditions one at a time: no host, a host without enable, both, a
    // fault, and disabled again. The length 5 leaves out the string's zero byte.
    EXPECT_EQ(Ioctl(h, kIoctlUsbSend, text, 5), 0) << "no host";
    dev.usb.device.plugHost(&host);
    EXPECT_EQ(Ioctl(h, kIoctlUsbSend, text, 5), 0) << "not enabled";
    EXPECT_EQ(Ioctl(h, kIoctlUsbEnable, reinterpret_cast<void *>(&Receive), kUsbCallbackSize), 1);
    EXPECT_EQ(Ioctl(h, kIoctlUsbSend, text, 5), 1);
    Set("fault.usb_device_send", "1");
    EXPECT_EQ(Ioctl(h, kIoctlUsbSend, text, 5), 0) << "send fault";
    Set("fault.usb_device_send", "0");
    EXPECT_EQ(Ioctl(h, kIoctlUsbDisable), 1);
    EXPECT_EQ(Ioctl(h, kIoctlUsbSend, text, 5), 0) << "disabled";
    // One of the five sends got through, so the refused ones never reached the link.
    ASSERT_EQ(host.got.size(), 1u);
    EXPECT_EQ(std::string(host.got[0].begin(), host.got[0].end()), "hello");
    CloseHandle(h);
    // `host` is a local and dies before the fixture's device does, so the port must let go of it
    // here.
    dev.usb.device.unplugHost();
}

TEST_F(UsbPorts, HostPortSendsToDevicesThatTakeData) {
    // What decides is the output report length: the dongle and "1:2:3:8:8" have 8, while the mouse
    // and the short form "1:2" have 0.
    const struct {
        const char *device;
        int16_t sent;
    } cases[] = {{"none", 0}, {"mouse", 0}, {"dongle", 1}, {"1:2:3:8:8", 1}, {"1:2", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.device);
        Set("usb.host_device", c.device);
        DgHandle h = Open(kDevUsbHost);
        EXPECT_EQ(Ioctl(h, kIoctlUsbSend, "x", 1), c.sent);
        CloseHandle(h);
    }
}

TEST_F(UsbPorts, OpenFaultsFailEachPort) {
    Set("fault.usb_device_open", "1");
    EXPECT_EQ(Open(kDevUsb), InvalidHandle());
    EXPECT_NE(Open(kDevUsbHost), InvalidHandle());
    // The first fault is cleared before the second is set, so each refusal has a single cause.
    Set("fault.usb_device_open", "0");
    Set("fault.usb_host_open", "1");
    EXPECT_EQ(Open(kDevUsbHost), InvalidHandle());
}

TEST_F(UsbPorts, ReceivedDataReachesTheCallbackInGetPenEventWhenItIsDue) {
    g_received.clear();
    Recorder host;
    dev.usb.device.plugHost(&host);
    dev.input.clear();
    DgHandle h = Open(kDevUsb);
    // Plugging in and opening each post a connect event; both are cleared so that the event calls
    // below start with an empty queue.
    dev.input.clear();
    Ioctl(h, kIoctlUsbEnable, reinterpret_cast<void *>(&Receive), kUsbCallbackSize);
    Ioctl(h, kIoctlUsbSetRecv, reinterpret_cast<void *>(&Receive), kUsbCallbackSize);
    uint64_t now = dev.clock.uptimeUs();
    // 15000 us falls between one Delay and two: at 10 ms the data must still wait, at 20 ms it may
    // be handed over.
    dev.usb.device.deliver({now + 15000, {'a', 'b'}}); // Delay(1) is 10 ms
    DgEvent ev;
    GetEvent(&ev);
    Delay(1);
    EXPECT_EQ(g_received, "") << "only GetPenEvent hands data over";
    GetPenEvent(&ev);
    EXPECT_EQ(g_received, "") << "not due yet";
    Delay(1);
    GetPenEvent(&ev);
    EXPECT_EQ(g_received, "ab");
    Ioctl(h, kIoctlUsbSetRecv); // removed: later data is dropped
    // Stamp 0 is long past, so this transfer is due at once and the missing callback is the one
    // reason it is dropped.
    dev.usb.device.deliver({0, {'c'}});
    GetPenEvent(&ev);
    EXPECT_EQ(g_received, "ab");
    EXPECT_EQ(*dev.registry.get("usb.dropped"), "1");
    CloseHandle(h);
    dev.usb.device.unplugHost();
}

TEST(FrameSocket, CarriesFramesAndRefusesOversizedOnes) {
    DG_HOST_ONLY("Unix sockets");
    std::string path = "/tmp/dg-frame-test-" + std::to_string(getpid());
    std::string err;
    auto listener = sim::FrameListener::Listen(path, &err);
    ASSERT_TRUE(listener) << err;
    std::unique_ptr<sim::FrameSocket> client;
    // Connecting runs on a second thread while this one accepts; `client` is read after the join.
    std::thread t([&] { client = sim::FrameSocket::Connect(path, 2000, &err); });
    auto server = listener->accept(2000, &err);
    t.join();
    ASSERT_TRUE(server && client) << err;

    ASSERT_TRUE(client->send(7, std::vector<uint8_t>{1, 2, 3}));
    // A frame without payload is valid and must arrive as a frame of its own.
    ASSERT_TRUE(client->send(8, nullptr, 0));
    sim::Frame f;
    ASSERT_EQ(server->receive(&f, 1000), sim::Received::Frame);
    EXPECT_EQ(f.type, 7);
    EXPECT_EQ(f.payload, (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_EQ(server->receive(&f, 1000), sim::Received::Frame);
    EXPECT_EQ(f.type, 8);
    EXPECT_TRUE(f.payload.empty());
    // A timeout of 0 just looks: both frames were taken and nothing is left.
    EXPECT_EQ(server->receive(&f, 0), sim::Received::Timeout);
    EXPECT_FALSE(client->send(9, std::vector<uint8_t>(sim::kMaxFramePayload + 1)));

    client.reset();
    // Closed, and not a partial frame, shows that the refused send put nothing on the wire.
    EXPECT_EQ(server->receive(&f, 1000), sim::Received::Closed);

    // A header that announces more than the bound closes the connection.
    std::thread raw([&] {
        // A plain socket is needed because FrameSocket refuses to send such a frame itself.
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path.c_str());
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        std::vector<uint8_t> header;
        sim::PutU16(header, 1);
        sim::PutU32(header, static_cast<uint32_t>(sim::kMaxFramePayload + 1));
        // The header is 6 bytes, a 16-bit type and a 32-bit length. No payload follows, so the
        // receiver must judge by the header alone.
        ASSERT_EQ(write(fd, header.data(), header.size()), 6);
        close(fd);
    });
    auto second = listener->accept(2000, &err);
    raw.join();
    ASSERT_TRUE(second) << err;
    EXPECT_EQ(second->receive(&f, 1000), sim::Received::Bad);
    // After a bad header the position of the next frame is unknown, so the connection cannot be
    // used further.
    EXPECT_FALSE(second->open());
}

TEST(FrameSocket, ListenRefusesToReplaceAFileThatIsNotASocket) {
    std::string path = "/tmp/dg-frame-file-" + std::to_string(getpid());
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    std::fclose(f);
    std::string err;
    // Listening would need the name for its socket, so an ordinary file there must make it fail
    // and not be deleted.
    EXPECT_FALSE(sim::FrameListener::Listen(path, &err));
    EXPECT_NE(err.find("not a socket"), std::string::npos);
    EXPECT_EQ(access(path.c_str(), F_OK), 0) << "the file is kept";
    unlink(path.c_str());
}

} // namespace
