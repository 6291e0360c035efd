// The USB tests against the simulated ports: role detection, both sides of the
// unit-to-unit test with an in-process peer, the dongle, HID and unattended dongle checks,
// their failures, and the USB TEST menu.
#include <optional>
#include <string>
#include <vector>

#include "session.h"
#include "support/sim_fixture.h"
#include "usb/usb_menu.h"
#include "usb/usb_tests.h"

namespace {

using dgtest::SimTest;
using dgtest::Step;

// A peer behind a port: keeps what the port sends and, when asked, answers each transfer
// on the port it is plugged into one millisecond later.
struct Peer : sim::UsbLink {
    // Set by the fixture before any transfer; carry needs it for the clock and for the way back.
    sim::Device *dev = nullptr;
    // Must match where the peer is plugged in, or the answer would land on the other port.
    bool onHostPort = false;
    // Left empty, the peer stays silent, so a unit that answers what it receives is not answered
    // in turn.
    std::string answer;
    std::vector<std::string> got;
    bool carry(const std::vector<uint8_t> &b) override {
        got.emplace_back(b.begin(), b.end());
        if (!answer.empty()) {
            // The stamp lies 1000 us ahead, so the answer falls due after the send that caused it
            // and not within it.
            sim::UsbTransfer t{dev->clock.uptimeUs() + 1000, {answer.begin(), answer.end()}};
            if (onHostPort)
                dev->usb.host.deliver(t);
            else
                dev->usb.device.deliver(t);
        }
        return true;
    }
};

class UsbTests : public SimTest {
  protected:
    Peer peer;
    UsbTests() { peer.dev = &dev; }
    // The ports are emptied here, while `peer` still exists; the device belongs to the base class
    // and outlives it.
    ~UsbTests() override {
        dev.usb.host.unplugUnit();
        dev.usb.device.plugCable(nullptr);
    }
    // Something from the host at the port's next look.
    Step HostSends(const std::string &text) {
        // The text is captured by value because the step runs later, inside the test. The stamp is
        // taken at that moment, so the data is due at once.
        return [text](sim::Device &d) {
            d.usb.device.deliver({d.clock.uptimeUs(), {text.begin(), text.end()}});
        };
    }
    // Expected after each way out of a test: a handle or callback left behind would let later data
    // reach a screen that has ended.
    void ExpectPortsClosed() {
        EXPECT_EQ(dev.drivers.openHandles(), 0u);
        EXPECT_EQ(*dev.registry.get("usb.host_callback"), "0");
        EXPECT_EQ(*dev.registry.get("usb.device_callback"), "0");
    }
};

TEST_F(UsbTests, RoleDetectionWaitsUntilThePortAnswersOneOrTwo) {
    // Nothing on either port: the unit keeps waiting until a key.
    auto r = Run(DgFirToFirTest, {"key 1"});
    EXPECT_EQ(r.value, 0);
    EXPECT_TRUE(Shows("Waiting, Please connect."));
    EXPECT_TRUE(Shows("FIR to FIR Test Close."));
    ExpectPortsClosed();

    // A device on the host port makes this unit the host.
    Set("usb.host_device", "dongle");
    r = Run(DgFirToFirTest, {"key 1"});
    EXPECT_EQ(r.value, 1);
    EXPECT_TRUE(Shows("This is a host."));
    // 0x18 is 24, the length of "Usb data transfer test!!".
    EXPECT_TRUE(Shows("Host Send len:0x18"));
    Set("usb.host_device", "none");

    // A host on the device port makes it the device; the host enumerates it at once.
    dev.usb.device.setHostConnected(true);
    // The key ends the device side after its setup; it is not needed to get past the role
    // detection, which succeeds at once.
    r = Run(DgFirToFirTest, {"key 1"});
    EXPECT_EQ(r.value, 1);
    EXPECT_TRUE(Shows("This is a device."));
    EXPECT_TRUE(Shows("Device send Callback OK"));
    EXPECT_TRUE(Shows("FIR to FIR Test Close!"));
    ExpectPortsClosed();
}

TEST_F(UsbTests, ADeviceThatAppearsWhileWaitingEndsTheWait) {
    // The first step plugs in the host during the wait, and the second leaves the device side that
    // follows.
    auto r =
        Run(DgFirToFirTest, {[](sim::Device &d) { d.usb.device.setHostConnected(true); }, "key 1"});
    EXPECT_EQ(r.value, 1);
    EXPECT_TRUE(Shows("This is a device."));
}

TEST_F(UsbTests, PortThatCannotBeOpenedFailsEachTest) {
    // The unattended dongle check differs from the rest: it gives 1 even when its port cannot be
    // opened.
    const struct {
        const char *fault;
        int32_t (*test)();
        const char *text;
        int32_t result;
    } cases[] = {
        {"fault.usb_device_open", DgFirToFirTest, "Init Error!!!", 0},
        {"fault.usb_host_open", DgUsbHostSide, "Host create File  FAIL", 0},
        {"fault.usb_device_open", DgUsbDeviceSide, "Device create File  FAIL", 0},
        {"fault.usb_host_open", DgDongleTest, "FAIL", 0},
        {"fault.usb_host_open", DgHidTest, "FAIL", 0},
        {"fault.usb_host_open", DgDongleAutoTest, "No Dongle!", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Set(c.fault, "1");
        // No steps are given, so each test must end by itself without waiting for a key.
        auto r = Run(c.test);
        EXPECT_EQ(r.value, c.result);
        EXPECT_TRUE(Shows(c.text)) << dev.lcd.describe();
        // The shared handle must hold the invalid value after a failed open, so that later code
        // does not take it for an open port.
        EXPECT_EQ(hUsbDevice, InvalidHandle());
        Set(c.fault, "0");
    }
}

TEST_F(UsbTests, HostSideShowsTheDeviceSendsItsTextAndShowsTheAnswer) {
    peer.onHostPort = true;
    peer.answer = "Device data transfer test!!!";
    // The identification is plugged in together with the link, so the host side finds a device at
    // its first look and does not wait.
    dev.usb.host.plugUnit({0x1209, 0x0001, 0xFF, 64, 64}, &peer);
    auto r = Run(DgUsbHostSide, {"key 1"});
    EXPECT_EQ(r.value, 1);
    // Exactly one transfer, without a trailing zero byte.
    ASSERT_EQ(peer.got, std::vector<std::string>{"Usb data transfer test!!"});
    EXPECT_TRUE(Shows("Host Send len:0x18   Buffer content:"));
    // 0x1c is 28, the length of the peer's answer.
    EXPECT_TRUE(Shows("Host Receive len:0x1c,  buffer:"));
    EXPECT_TRUE(Shows("Device data transfer test!!!"));
    EXPECT_TRUE(Shows("FIR to FIR Test Close."));
    ExpectPortsClosed();
}

TEST_F(UsbTests, HostSideShowsTheAttachedDevicesIdentification) {
    Set("usb.host_device", "0x1234:0x5678:0x9:1:2");
    std::optional<int32_t> result;
    // A session is driven by hand here because the identification is gone again before the test
    // ends, so the final screen could not show it.
    sim::Session s(dev);
    s.start([&] { result = DgUsbHostSide(); });
    // The callback message is awaited first, which fixes the order: callback installed, then the
    // identification shown.
    ASSERT_EQ(s.runUntil([&] { return Shows("SET_REVCALLBACK OK!"); }, 10), sim::Stop::Seen);
    // Shown for two seconds, before the send clears them.
    ASSERT_EQ(s.runUntil([&] { return Shows("Interface:0x9"); }, 10), sim::Stop::Seen);
    EXPECT_TRUE(Shows("Vendor:0x1234"));
    EXPECT_TRUE(Shows("Product:0x5678"));
}

TEST_F(UsbTests, HostSideFailuresAreShownAndTheResultStands) {
    // No information: the host side waits until a key and fails.
    auto r = Run(DgUsbHostSide, {"key 1"});
    EXPECT_EQ(r.value, 0);
    EXPECT_TRUE(Shows("No device information"));
    EXPECT_TRUE(Shows("FIR to FIR Test Close."));
    ExpectPortsClosed();
    // A send that fails still passes once the information was read.
    Set("usb.host_device", "dongle");
    Set("fault.usb_host_send", "1");
    r = Run(DgUsbHostSide, {"key 1"});
    EXPECT_EQ(r.value, 1);
    EXPECT_TRUE(Shows("Host Send data Fail"));
}

TEST_F(UsbTests, DeviceSideAnswersTheHostAndLeavesThePortQuiet) {
    // The peer has no answer text, so the exchange stops after the unit's single reply.
    dev.usb.device.plugHost(&peer);
    auto r = Run(DgUsbDeviceSide, {HostSends("Usb data transfer test!!"), "key 1"});
    EXPECT_EQ(r.value, 1);
    EXPECT_TRUE(Shows("Device Receive len:0x18,  buffer:"));
    EXPECT_TRUE(Shows("Device Send len:0x1c   Buffer content:"));
    ASSERT_EQ(peer.got, std::vector<std::string>{"Device data transfer test!!!"});
    EXPECT_TRUE(Shows("FIR to FIR Test Close!"));

    // Regression: leaving after a successful install kept the callback and the device side,
    // so a late transfer redrew this screen and answered through the closed handle.
    ExpectPortsClosed();
    EXPECT_EQ(*dev.registry.get("usb.device_enabled"), "0");
    EXPECT_EQ(hUsbDevice, InvalidHandle());
    // Stamped with the present time, so the transfer is due at the next GetPenEvent and can fail
    // to show for no other reason than the removed callback.
    dev.usb.device.deliver({dev.clock.uptimeUs(), {'l', 'a', 't', 'e'}});
    DgEvent ev;
    GetPenEvent(&ev);
    // "late" is 4 bytes long, so a callback still in place would have drawn this length.
    EXPECT_FALSE(Shows("len:0x4"));
    EXPECT_EQ(peer.got.size(), 1u);
    // The transfer is counted as dropped, which shows that it was looked at and not just still
    // waiting.
    EXPECT_EQ(*dev.registry.get("usb.dropped"), "1");
}

TEST_F(UsbTests, DeviceSideEndsOnADisconnectOrAKeyBeforeTheHostEnumeratesIt) {
    const struct {
        Step step;
        const char *text;
    } cases[] = {
        {[](sim::Device &d) { d.usb.device.unplugHost(); }, "Device disconnect!!!"},
        {"key 1", "FIR to FIR Test Close."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // plugCable shows a host on the cable without enumerating the unit, where plugHost does
        // both. This holds the test between opening the port and enabling it.
        dev.usb.device.plugCable(&peer); // seen on the cable, not enumerated yet
        auto r = Run(DgUsbDeviceSide, {c.step});
        // Both ways out count as a pass, although the device side was never enabled.
        EXPECT_EQ(r.value, 1);
        EXPECT_TRUE(Shows("Device create File OK"));
        // Enabling waits for the enumeration, so its message must be missing.
        EXPECT_FALSE(Shows("Device Enable OK"));
        EXPECT_TRUE(Shows(c.text));
        ExpectPortsClosed();
        EXPECT_EQ(hUsbDevice, InvalidHandle());
    }
}

TEST_F(UsbTests, DeviceSideShowsAFailedAnswer) {
    dev.usb.device.plugHost(&peer);
    Set("fault.usb_device_send", "1");
    auto r = Run(DgUsbDeviceSide, {HostSends("Usb data transfer test!!"), "key 1"});
    // The failed answer is shown on the screen but does not change the result.
    EXPECT_EQ(r.value, 1);
    EXPECT_TRUE(Shows("Device Send data Fail"));
    // The fault stops the data before it reaches the link.
    EXPECT_TRUE(peer.got.empty());
}

TEST_F(UsbTests, DongleIsKnownByItsVendorWhateverItsProduct) {
    // 0x3F0 is the vendor that counts. 0xBEEF is an arbitrary product and still passes, while
    // 0x3F1:0x0002 has the dongle's own product number but a vendor one higher and is refused.
    const struct {
        const char *device;
        int32_t result;
        const char *what, *advice;
    } cases[] = {
        {"dongle", 1, "This is a Dongle", "Dongle Test OK, Press any key to ESC."},
        {"0x3F0:0xBEEF", 1, "This is a Dongle", "Dongle Test OK, Press any key to ESC."},
        {"mouse", 0, "This is not a Dongle", "Please use a Dongle to test again."},
        {"0x3F1:0x0002", 0, "This is not a Dongle", "Please use a Dongle to test again."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.device);
        Set("usb.host_device", c.device);
        auto r = Run(DgDongleTest, {"key 1"});
        EXPECT_EQ(r.value, c.result);
        EXPECT_TRUE(Shows(c.what));
        EXPECT_TRUE(Shows(c.advice));
        EXPECT_TRUE(Shows("Dongle Test Close"));
        ExpectPortsClosed();
    }
}

TEST_F(UsbTests, HostPortTestsWaitForADeviceUntilAKey) {
    // Both tests share one waiting pattern: a key during the wait gives 0, and a device that turns
    // up gives 1 once a key closes the result screen.
    const struct {
        int32_t (*test)();
        const char *waiting, *closing;
    } cases[] = {
        {DgDongleTest, "Waiting, Please connect a Dongle", "Dongle Test Close."},
        {DgHidTest, "Waiting, Please connect a Mouse/Dongle", "Usb Host Test Close."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.waiting);
        auto r = Run(c.test, {"key 1"});
        EXPECT_EQ(r.value, 0);
        EXPECT_TRUE(Shows(c.waiting));
        EXPECT_TRUE(Shows(c.closing));
        ExpectPortsClosed();
        // Plugged in while it waits: the test goes on.
        r = Run(c.test, {"set usb.host_device dongle", "key 1"});
        EXPECT_EQ(r.value, 1);
        // The port is emptied so that the next test also starts out waiting.
        Set("usb.host_device", "none");
    }
}

TEST_F(UsbTests, HidTestShowsEveryFieldOfTheAttachedDevice) {
    Set("usb.host_device", "mouse");
    auto r = Run(DgHidTest, {"key 1"});
    EXPECT_EQ(r.value, 1);
    // The values are shown in hex without padding, so product 0x000A appears as 0xa. A report
    // length of zero is shown too and not left out.
    for (const char *t :
         {"Vendor:0x1209", "Product:0xa", "Interface:0x3", "InReportLen:0x4", "OutReportLen:0x0",
          "HID Test OK, Press any key to ESC.", "Usb Host Test Close"})
        EXPECT_TRUE(Shows(t)) << t;
    ExpectPortsClosed();
}

TEST_F(UsbTests, AutoDongleTestPassesWithoutWaitingWhateverIsAttached) {
    // The result is 1 in every row; what was found can be told from the text alone.
    const struct {
        const char *device, *text;
    } cases[] = {
        {"dongle", "This is a Dongle!"},
        {"0x3F0:7", "This is a Dongle!"},
        {"mouse", "No Dongle!"},
        {"none", "No Dongle!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.device);
        Set("usb.host_device", c.device);
        auto r = Run(DgDongleAutoTest);
        EXPECT_EQ(r.value, 1);
        // No step may be used, since an unattended run has nobody to press a key.
        EXPECT_EQ(r.stepsUsed, 0);
        EXPECT_TRUE(Shows("Auto Dongle Test"));
        EXPECT_TRUE(Shows(c.text));
        ExpectPortsClosed();
    }
}

TEST_F(UsbTests, MenuHasItsRowsTallerThanTheDefault) {
    auto r = Run(DgUsbTestMenu);
    // The menu does not return by itself, so there is no result when the script runs out.
    EXPECT_FALSE(r.value.has_value());
    // Looks for an item whose text matches the whole label and gives its upper edge. A missing
    // label is reported with the screen's contents, and the -1 lets the test go on to its other
    // rows.
    auto top = [&](const char *label) {
        for (const sim::TextItem &t : dev.lcd.texts())
            if (t.text == label) return t.y0;
        ADD_FAILURE() << label << " not shown\n" << dev.lcd.describe();
        return -1;
    };
    EXPECT_TRUE(Shows("USB TEST"));
    // Distances are compared and not positions, so the list may move as a whole as long as its
    // rows stay 30 apart.
    EXPECT_EQ(top("2.Dongle Test") - top("1.FIR to FIR Test"), 30);
    EXPECT_EQ(top("3.HID Device") - top("2.Dongle Test"), 30);
    EXPECT_EQ(top("P.PRESET") - top("3.HID Device"), 30);
}

TEST_F(UsbTests, MenuRowsFrameTheScreenAndTheTestsClearIt) {
    Set("usb.host_device", "mouse");
    // Z and ENTER start the dongle test, which fails with a mouse; 3 and ENTER start the HID test,
    // which passes. The key 1 after each ENTER leaves that test's result screen and brings the
    // menu back.
    auto r = Run(DgUsbTestMenu, {"key Z", "key ENTER", "key 1", "key 3", "key ENTER", "key 1"});
    EXPECT_FALSE(r.value.has_value());
    // The title is visible again after both tests, so the menu redraws itself when a test has
    // cleared the screen.
    EXPECT_TRUE(Shows("USB TEST"));
    EXPECT_TRUE(Shows("OK"));
    EXPECT_TRUE(Shows("NG")); // the mouse is no dongle
}

} // namespace
