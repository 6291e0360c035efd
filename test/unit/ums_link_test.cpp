// The PC link on the device: the link paths, the pass-through requests and answers, the
// service's status screens, the hidden drives and handshake files of a link, and the
// serial-number row's failures.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/disk.h"
#include "platform/ftl.h"
#include "platform/sdklib.h"
#include "platform/usb_storage.h"
#include "support/sim_fixture.h"
#include "usb/serial_link.h"
#include "usb/ums_link.h"

namespace {

// A step that lets the program go on to its next input wait.
const auto kPass = [](sim::Device &) {};

// The tests take the device's side of the PC link apart and then run it whole, with no PC present.
// A request enters through DgUmsPassThrough, goes to the handler in pfnUmsRequest, and leaves its
// result in wUmsResult, from which the next answer, OK or NG, is made. DgUmsStatus draws the
// service's states and tells by its return value when the link must end. The link keeps its state
// in globals, so the fixture resets them before each test. The last tests run the link and the
// serial-number row with scripted steps and check that drives, handlers and RAM disks are
// afterwards as they were before.
class UmsLink : public dgtest::SimTest {
  protected:
    // Steps: check runs at the first input wait that finds text on the screen, then Esc.
    std::vector<dgtest::Step> WhenShown(const std::string &text,
                                        std::function<void(sim::Device &)> check) {
        std::vector<dgtest::Step> steps;
        // The wait at which the text appears is not known beforehand, so the same step is offered
        // at 50 waits and does nothing until the text is there.
        for (int i = 0; i < 50; ++i)
            steps.emplace_back([this, text, check](sim::Device &d) {
                // seen_ lets the check run only once. If the text never appears the check never
                // runs, so a test has to look at seen_ afterwards.
                if (seen_ || !d.lcd.showsText(text)) return;
                seen_ = true;
                check(d);
            });
        steps.emplace_back("key ESC");
        // Spare steps for input waits that come after Esc.
        for (int i = 0; i < 3; ++i)
            steps.emplace_back(kPass);
        return steps;
    }
    bool seen_ = false;

    // Z is the letter the link disk gets when no other RAM disk holds it. A test that uses Handler
    // sets answers itself, as they are not reset here.
    UmsLink() {
        wUmsQuit = 0;
        wUmsResult = 0;
        pfnUmsRequest = nullptr;
        chLinkDisk = 'Z';
        handled.clear();
    }
    // The handler is a global pointer and must not outlast the test that set it.
    ~UmsLink() override { pfnUmsRequest = nullptr; }

    // A request handler that records what it got and answers the next of `answers`.
    static inline std::vector<std::string> handled;
    // Taken from the front, one for each request; once the list is empty the answer is 1.
    static inline std::vector<int16_t> answers;
    // Static because pfnUmsRequest is a plain function pointer with no object to go with it; what
    // it records is therefore static too. The text is taken by its length n, not up to a NUL.
    static int16_t Handler(const char *p, uint32_t n) {
        handled.emplace_back(p, n);
        int16_t r = answers.empty() ? 1 : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        return r;
    }

    void Request(const std::string &text) {
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back('\0');
        // The last argument gives the direction: 0 hands over a request, 1 fetches the answer. The
        // size leaves out the NUL that follows the text.
        DgUmsPassThrough(buf.data(), static_cast<uint32_t>(text.size()), 0);
    }
    std::string Answer(uint32_t size = 64) {
        // The buffer is one byte longer than the size passed on and ends in NUL, so an untouched
        // buffer reads back as a string of x's.
        std::vector<char> buf(size + 1, 'x');
        buf[size] = '\0';
        DgUmsPassThrough(buf.data(), size, 1);
        return std::string(buf.data());
    }
    // Finds the first text that contains s, or null, for checks of its place and colour.
    [[nodiscard]] const sim::TextItem *Text(const std::string &s) const {
        for (const sim::TextItem &t : dev.lcd.texts())
            if (t.text.find(s) != std::string::npos) return &t;
        return nullptr;
    }
};

TEST_F(UmsLink, LinkPathPutsTheLetterOnThePathWithoutItsOwnDrive) {
    // A drive is taken off only when a letter and a colon are both there, so "C" alone becomes
    // "Z:C". "Z:\AB" is 5 characters and fills 6 bytes with its NUL; "Z:\ABC" would need 7, so it
    // gives -1 and an empty string.
    struct {
        char letter;
        const char *in;
        size_t size;
        int result;
        const char *out;
    } cases[] = {
        {'Z', "C:\\DIAGNOSE\\UMSRECV.DAT", 64, 0, "Z:\\DIAGNOSE\\UMSRECV.DAT"},
        {'Z', "\\DIAGNOSE\\UMSREPLY.DAT", 64, 0, "Z:\\DIAGNOSE\\UMSREPLY.DAT"},
        {'Y', "C:", 64, 0, "Y:"},
        {'Z', "", 64, 0, "Z:"},
        {'Z', "C", 64, 0, "Z:C"},
        {'Z', "C:\\AB", 6, 0, "Z:\\AB"}, // exactly fits with its NUL
        {'Z', "C:\\ABC", 6, -1, ""},     // one byte too long: nothing is written past out
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        // One byte more than the largest size used, so that out[c.size] can be looked at in each
        // case. A '#' still there shows that nothing was written past the size.
        char out[65];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(DgLinkPath(c.letter, c.in, out, c.size), c.result);
        EXPECT_STREQ(out, c.out);
        EXPECT_EQ(out[c.size], '#');
    }
}

TEST_F(UmsLink, RequestsReachTheHandlerExceptAnExactQuit) {
    pfnUmsRequest = Handler;
    answers = {1, 0};
    Request("quit"); // lower case: a serial code like any other
    EXPECT_EQ(wUmsQuit, 0);
    Request("QUITE");
    Request("QUIT");
    EXPECT_EQ(wUmsQuit, 1);
    // QUIT itself never reaches the handler; it only sets wUmsQuit. "QUITE" shows that the whole
    // text is compared and not just its start.
    EXPECT_EQ(handled, (std::vector<std::string>{"quit", "QUITE"}));
    EXPECT_EQ(wUmsResult, 0); // the second request replaced the first
}

TEST_F(UmsLink, AnswerIsNgBeforeAnyRequestAndFollowsTheLastOne) {
    pfnUmsRequest = Handler;
    // With no request made, wUmsResult is still 0, which answers NG.
    EXPECT_EQ(Answer(), "NG");
    EXPECT_TRUE(Shows("return result to PC!"));
    answers = {1, 0};
    Request("SN-1");
    EXPECT_EQ(Answer(), "OK");
    Request("SN-2");
    EXPECT_EQ(Answer(), "NG");
    pfnUmsRequest = nullptr; // no handler: the request counts as stored
    Request("SN-3");
    EXPECT_EQ(Answer(), "OK");
}

TEST_F(UmsLink, AnswerNeverWritesPastASmallBuffer) {
    wUmsResult = 1;
    // "OK" takes 3 bytes with its NUL. At size 2 nothing is written, not even a shortened answer.
    EXPECT_EQ(Answer(2), "xx");
    EXPECT_EQ(Answer(3), "OK");
}

TEST_F(UmsLink, StatusScreensOfEachState) {
    // Idle and access are drawn only when the state has changed, so repeated calls do not redraw
    // them. Initialising and quit are drawn even when the previous state is the same.
    struct {
        uint16_t state, previous;
        const char *shows; // null: nothing is drawn
        int y;
    } cases[] = {
        {kUmsIdle, kUmsInitDone, "Waiting for operation of PC side...", 48},
        {kUmsIdle, kUmsIdle, nullptr, 0},
        {kUmsAccess, kUmsIdle, "Accessing by PC, data is transmiting...", 48},
        {kUmsAccess, kUmsAccess, nullptr, 0},
        {kUmsInitialising, kUmsInitialising, "USB mass storage initializing...", 1},
        {kUmsInitFailed, kUmsInitialising, "Mass storage initialized failure.", 16},
        {kUmsInitDone, kUmsInitialising, "Mass storage initialized successfull.", 16},
        {kUmsQuit, kUmsQuit, "USB mass storage is quit.", 112},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state * 10 + c.previous);
        // Without this, text from the case before could satisfy this one, and the cases that draw
        // nothing would fail.
        ClearScreen(0);
        uint32_t color = rgbGetColor();
        EXPECT_EQ(DgUmsStatus(c.state, c.previous), 0);
        // The status texts have colours of their own, but the caller's colour must be back
        // afterwards.
        EXPECT_EQ(rgbGetColor(), color);
        if (!c.shows) {
            EXPECT_TRUE(dev.lcd.texts().empty()) << dev.lcd.describe();
            continue;
        }
        const sim::TextItem *t = Text(c.shows);
        ASSERT_NE(t, nullptr) << dev.lcd.describe();
        EXPECT_EQ(t->y0, c.y);
        EXPECT_EQ(t->x0, 2);
    }
    ClearScreen(0);
    DgUmsStatus(kUmsIdle, kUmsAccess);
    EXPECT_TRUE(Shows("(Press ESC key return.)"));
    DgUmsStatus(kUmsAccess, kUmsIdle);
    EXPECT_TRUE(Shows("(Please don't break connection!)"));
    // The access screen has to remove the idle hint, or the operator would be told that Esc works
    // while the PC is writing.
    EXPECT_FALSE(Shows("(Press ESC key return.)"));
    EXPECT_EQ(Text("Accessing by PC")->color, 0xFF0000u);
}

TEST_F(UmsLink, StatusEndsTheLinkOnEscTheCableOrQuit) {
    // A result of 1 ends the link. The cable event ends it with value 36 and not with 45. In the
    // last case the Esc press stands behind an entry of another kind, and the search stops before
    // reaching it.
    struct {
        const char *name;
        DgEvent ev;
        int16_t ends;
    } cases[] = {
        {"esc", sim::Input::KeyPress(1), 1},
        {"other key", sim::Input::KeyPress('A'), 0},
        {"cable out", sim::Input::Simple(kEvUsbCable, 36), 1},
        {"cable in", sim::Input::Simple(kEvUsbCable, 45), 0},
        {"esc after a kind-16 entry",
         sim::Input::KeyGroup({{kEntryKeyOther, 'A'}, {kEntryKeyPress, 1}}), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dev.input.clear();
        dev.input.push(c.ev);
        EXPECT_EQ(DgUmsStatus(kUmsIdle, kUmsIdle), c.ends);
        // The event is used up even when it does not end the link.
        EXPECT_TRUE(dev.input.empty());
    }
    EXPECT_EQ(DgUmsStatus(kUmsIdle, kUmsIdle), 0);
    // No event is waiting here, so the quit flag alone ends the link.
    wUmsQuit = 1;
    EXPECT_EQ(DgUmsStatus(kUmsIdle, kUmsIdle), 1);
}

TEST_F(UmsLink, WriteFileThatNeverOpensGivesUpAfterItsTries) {
    chLinkDisk = 'Q'; // no such drive
    dev.logCalls = true;
    EXPECT_EQ(DgLinkWriteFile("C:\\DIAGNOSE\\UMSREPLY.DAT", "x", 1), -1);
    // Counted before the read below, which may open files too. The number of tries is limited, so
    // a missing drive cannot hold the program for ever.
    EXPECT_EQ(CallsOf("_afopen").size(), static_cast<size_t>(kLinkOpenTries));
    char b;
    EXPECT_EQ(DgLinkReadFile("C:\\DIAGNOSE\\UMSSYNCH.DAT", &b, 1), -1);
}

// A whole link with no PC: the operator ends it with Esc.
TEST_F(UmsLink, LinkShowsOnlyItsDiskWithTheHandshakeFilesAndRestoresTheDrives) {
    ASSERT_EQ(DgOpenLinkDisk(), 0);
    ASSERT_EQ(chLinkDisk, 'Z');
    // The link disk was made last, so it has the highest drive index, counted from 0.
    int16_t link = static_cast<int16_t>(_getdisknum() - 1);
    // A copy of the handlers as they are before the link replaces them, for the comparison at the
    // end.
    std::vector<DgDeviceExistProc> before(dev.pcLink.existHandlers.begin(),
                                          dev.pcLink.existHandlers.end());
    auto file = [&](const char *path) {
        auto bytes = dev.disks.readFile(link, path);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(none)");
    };
    auto r = Run(
        [] {
            // The format and its arguments make up the text of UMSREPLY.DAT: "CMD$" and "CODE"
            // join without a space, and the path follows after one.
            DgUmsRun("%s%s %s", "CMD$", "CODE", "Z:\\DIAGNOSE\\UMSRECV.DAT");
            return 1;
        },
        WhenShown("Waiting for operation of PC side...", [&](sim::Device &d) {
            // These checks run while the link is up, because the drives and handlers are put back
            // when it ends.
            EXPECT_EQ(d.pcLink.visibleDrives(), std::vector<int16_t>{link});
            // Each drive below the link disk is hidden by a handler that reports it as not
            // present.
            for (int16_t i = 0; i < link; ++i)
                EXPECT_EQ(d.pcLink.existHandlers[static_cast<size_t>(i)], DgUmsNotPresent);
            EXPECT_EQ(d.pcLink.passThrough, DgUmsPassThrough);
            EXPECT_TRUE(d.lcd.showsText("Mass storage initialized successfull."));
            EXPECT_TRUE(d.lcd.showsText("Waiting for operation of PC side..."));
            EXPECT_EQ(file("\\DIAGNOSE\\UMSREPLY.DAT"), "CMD$CODE Z:\\DIAGNOSE\\UMSRECV.DAT");
            // The synch file holds a single NUL byte, while UMSOVER.DAT holds two '0' characters.
            EXPECT_EQ(file("\\DIAGNOSE\\UMSSYNCH.DAT"), std::string(1, '\0'));
            EXPECT_EQ(file("\\DIAGNOSE\\UMSOVER.DAT"), "00");
        }));

    // The checks in the step count only if the step ran.
    ASSERT_TRUE(seen_);
    ASSERT_EQ(r.value, 1);
    EXPECT_TRUE(Shows("USB mass storage is quit."));
    EXPECT_EQ(std::vector<DgDeviceExistProc>(dev.pcLink.existHandlers.begin(),
                                             dev.pcLink.existHandlers.end()),
              before);
    EXPECT_EQ(dev.pcLink.passThrough, nullptr);
    EXPECT_EQ(wUmsResult, 0);
    // Ending the link leaves its disk in place; closing it is a separate call, after which no RAM
    // disk is listed.
    EXPECT_EQ(DgCloseLinkDisk('Z'), 0);
    EXPECT_EQ(dev.registry.get("disk.ram"), "");
}

TEST_F(UmsLink, ServiceThatCannotStartShowsItsFailureUntilEsc) {
    Set("fault.ums_start", "1");
    // The service calls DgUmsStatus back for each state, and so the failure text reaches the
    // screen. The result is -1 once the operator has pressed Esc.
    auto r = Run([] { return USBMassStorageRun(DgUmsStatus, 0); },
                 WhenShown("Mass storage initialized failure.", [](sim::Device &) {}));
    EXPECT_TRUE(seen_);
    EXPECT_EQ(r.value, -1);
}

TEST_F(UmsLink, SerialRowFailures) {
    struct {
        const char *name;
        const char *key;
        const char *value;
        std::vector<dgtest::Step> steps;
        const char *shows;
    } cases[] = {
        {"no port", "fault.usb_device_open", "1", {}, "Init Error!!!"},
        {"operator gives up",
         "fault.ums_start",
         "0",
         {[](sim::Device &d) { EXPECT_TRUE(d.lcd.showsText("Waiting, Please connect.")); },
          "key A"},
         "USB SN Close."},
        {"no RAM disk", "fault.ram_disk", "1", {}, "DISK Z INITIAL FAILURE!"},
        // The disk is made but cannot be formatted: it is destroyed again.
        {"link disk not formatted", "fault.ftl_switch", "1", {}, "DISK Z INITIAL FAILURE!"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim::Device d;
        sim::DeviceScope scope(d);
        ASSERT_EQ(d.registry.set(c.key, c.value), "");
        // The disk is made only after a host is connected. The other rows leave the host away: one
        // fails before that, and one needs the wait for the connection so that the operator can
        // give up.
        if (std::string(c.shows) == "DISK Z INITIAL FAILURE!") {
            ASSERT_EQ(d.registry.set("usb.host_connected", "1"), "");
        }
        auto r = dgtest::RunApp(
            d, [] { return static_cast<int>(DgUsbSerialNumber()); }, c.steps);
        EXPECT_EQ(r.value, 0);
        EXPECT_TRUE(d.lcd.showsText(c.shows)) << d.lcd.describe();
        // No failure may leave a RAM disk behind, including the one where the disk had already
        // been made.
        EXPECT_EQ(d.registry.get("disk.ram"), "");
    }
}

// With Z taken by another RAM disk the link disk is Y: the row destroys Y, by the letter the
// disk was given, whichever way it ends, and leaves Z alone.
TEST_F(UmsLink, SerialRowDestroysItsDiskByTheLetterItWasGiven) {
    const struct {
        const char *name, *key, *value;
    } cases[] = {{"link ended by Esc", "fault.ftl_switch", "0"},
                 {"link disk not formatted", "fault.ftl_switch", "1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim::Device d;
        sim::DeviceScope scope(d);
        ASSERT_EQ(d.registry.set("usb.host_connected", "1"), "");
        // This disk takes Z first and so pushes the link disk to Y.
        ASSERT_GE(FTL_CreateRamDisk(0x10000), 0);
        ASSERT_EQ(d.registry.get("disk.ram"), "Z");
        ASSERT_EQ(d.registry.set(c.key, c.value), "");
        bool linkOnY = false;
        // The same step is offered at 30 input waits. At the link screen it notes the disks and
        // presses Esc; linkOnY then keeps it from pressing again.
        std::vector<dgtest::Step> steps(
            30, dgtest::Step([&linkOnY](sim::Device &dv) {
                if (linkOnY || !dv.lcd.showsText("Waiting for operation of PC side...")) return;
                // Both disks must be listed while the link is up, Z first and the link's Y after
                // it.
                linkOnY = dv.registry.get("disk.ram") == "Z Y";
                dgtest::ApplyStep(dv, "key ESC");
            }));
        auto r = dgtest::RunApp(
            d, [] { return static_cast<int>(DgUsbSerialNumber()); }, steps);
        EXPECT_EQ(r.value, 0);
        // With the format fault the link screen is never reached, so the flag stays false.
        EXPECT_EQ(linkOnY, std::string(c.value) == "0");
        // Only Y may be gone: destroying a fixed Z would remove the other disk and leave the
        // link's own.
        EXPECT_EQ(d.registry.get("disk.ram"), "Z");
    }
}

} // namespace
