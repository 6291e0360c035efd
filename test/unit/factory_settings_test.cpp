// The factory settings block: the serial-number write, the rule for unreadable blocks, the
// PC link's serial request, bounded field texts and the block kept in the state folder.
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "host/profile.h"
#include "platform/krnllib.h"
#include "production/factory_settings.h"
#include "support/sim_fixture.h"

namespace {

// Writes serial numbers through DgWriteSerialNo and the PC link's DgSerialCodeUpdate, then
// compares the raw 512-byte block before and after, so that damage to a neighbouring field shows.
// Failed reads and writes are brought about with the fault keys, which the tests set just before
// the call concerned. The remaining tests cover the text taken from a field, the block built from
// profile keys, and saving and loading it. The constant is the offset of the 16 serial bytes,
// which thus take up bytes 206 to 221.
constexpr size_t kSerialAt = 206;

class FactorySettings : public dgtest::SimTest {
  protected:
    // Returned by value, so a block taken before a call stays as it was while the call changes the
    // device's own.
    std::array<uint8_t, 512> Stored() const { return dev.tad.bytes; }
};

TEST_F(FactorySettings, SerialWriteKeepsEveryOtherByteOfAReadableBlock) {
    Set("tad.name", "LINE-7");
    // Set in hexadecimal but read back in decimal: 0x1A2B is 6699. The three fields are given
    // values of their own so that a block rebuilt from defaults would be noticed; the default
    // frame rate, for one, is 60.
    Set("tad.contrast", "0x1A2B");
    Set("tad.frame_rate", "72");
    auto before = Stored();
    ASSERT_EQ(DgWriteSerialNo("SN12345678901234"), 0);
    auto after = Stored();
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(i);
        if (i >= kSerialAt && i < kSerialAt + 16) {
            EXPECT_EQ(after[i], static_cast<uint8_t>("SN12345678901234"[i - kSerialAt]));
        } else {
            EXPECT_EQ(after[i], before[i]);
        }
    }
    EXPECT_EQ(dev.registry.get("tad.serial"), "SN12345678901234");
    EXPECT_EQ(dev.registry.get("tad.name"), "LINE-7");
    EXPECT_EQ(dev.registry.get("tad.contrast"), "6699");
    EXPECT_EQ(dev.registry.get("tad.frame_rate"), "72");
}

// Mended fault: after one failed read the serial write stored 0xFF over the whole block
// but the serial (settings name, contrast, frame rate and the platform's bytes lost).
TEST_F(FactorySettings, OneFailedReadIsReadAgainAndKeepsTheBlock) {
    Set("tad.name", "LINE-7");
    auto before = Stored();
    Set("fault.tad_read", "1"); // the first read fails and leaves zeros in the buffer
    // The key counts the reads that fail. With 1 the second read succeeds, and the write must
    // start from that one, not from the zeros left by the first.
    ASSERT_EQ(DgWriteSerialNo("ABCDEFGHIJKLMNOP"), 0);
    auto after = Stored();
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(i);
        if (i < kSerialAt || i >= kSerialAt + 16) {
            EXPECT_EQ(after[i], before[i]);
        }
    }
    EXPECT_EQ(dev.registry.get("tad.name"), "LINE-7");
    EXPECT_EQ(dev.registry.get("tad.serial"), "ABCDEFGHIJKLMNOP");
}

TEST_F(FactorySettings, UnreadableBlockIsNotWrittenAndSaysFailure) {
    auto before = Stored();
    // Two failures use up the first read and its one repeat; -1 makes reads fail without end. The
    // write has to give up in both cases.
    for (const char *fails : {"2", "-1"}) {
        SCOPED_TRACE(fails);
        Set("fault.tad_read", fails);
        EXPECT_NE(DgWriteSerialNo("ABCDEFGHIJKLMNOP"), 0);
        EXPECT_EQ(Stored(), before);
        // Set again because the call above has used up the count of 2; without this the next call
        // would read the block and succeed.
        Set("fault.tad_read", fails);
        // The two calls report in opposite ways: DgSerialCodeUpdate returns 1 for success and 0
        // for failure, while DgWriteSerialNo returns 0 for success.
        EXPECT_EQ(DgSerialCodeUpdate("ABCDEFGHIJKLMNOP", 16), 0);
        EXPECT_TRUE(Shows("SERIAL CODE UPDATE FAILURE!"));
        EXPECT_EQ(Stored(), before);
        // Unchanged bytes alone would not rule out a write of the same contents, so the number of
        // writes is checked too.
        EXPECT_EQ(dev.registry.get("tad.writes"), "0");
    }
}

// Mended fault: an empty request stored 16 NULs, erasing the serial number, and showed
// success.
TEST_F(FactorySettings, EmptySerialRequestIsRefusedAndKeepsTheSerial) {
    Set("tad.serial", "KEEP-ME");
    auto before = Stored();
    // No bytes at all, nothing but NULs, and text behind a leading NUL: a request whose first byte
    // is NUL counts as empty. The explicit length of 5 is needed because the string would
    // otherwise end at that NUL.
    const std::string empties[] = {"", std::string(16, '\0'), std::string("\0TAIL", 5)};
    for (const std::string &request : empties) {
        auto buf = std::make_unique<char[]>(request.size());
        std::memcpy(buf.get(), request.data(), request.size());
        EXPECT_EQ(DgSerialCodeUpdate(buf.get(), static_cast<uint32_t>(request.size())), 0);
        EXPECT_TRUE(Shows("SERIAL CODE UPDATE FAILURE!"));
        EXPECT_EQ(Stored(), before);
    }
    // The zero-length buffer above is still a non-null pointer, so a null one needs a call of its
    // own.
    EXPECT_EQ(DgSerialCodeUpdate(nullptr, 16), 0);
    EXPECT_EQ(Stored(), before);
    EXPECT_EQ(dev.registry.get("tad.serial"), "KEEP-ME");
}

// The request comes in a buffer of exactly its length: reading past it is caught by ASan.
TEST_F(FactorySettings, SerialRequestsOfEveryLength) {
    struct Case {
        const char *name;
        std::string request;
        std::string stored; // the 16 bytes of szSerialNo
    };
    // In the last case SHORT, the NUL and ten more bytes make 16, so the final "yz" is cut off.
    // Padding is added only where the request itself ends early, as with the 6 bytes of K51-77 and
    // their ten NULs.
    const Case cases[] = {
        {"sixteen characters, no NUL", "K51A000000001234", "K51A000000001234"},
        {"longer request: first 16 bytes", "K51A000000001234-EXTRA", "K51A000000001234"},
        {"short request padded with NUL", "K51-77", std::string("K51-77") + std::string(10, '\0')},
        {"NUL inside: the bytes after it as they came",
         std::string("SHORT") + '\0' + "garbage..xyz", std::string("SHORT") + '\0' + "garbage..x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto buf = std::make_unique<char[]>(c.request.size());
        std::memcpy(buf.get(), c.request.data(), c.request.size());
        EXPECT_EQ(DgSerialCodeUpdate(buf.get(), static_cast<uint32_t>(c.request.size())), 1);
        // Built with a length because the stored serial may fill all 16 bytes without a NUL or
        // have one in the middle.
        std::string got(reinterpret_cast<const char *>(dev.tad.bytes.data()) + kSerialAt, 16);
        EXPECT_EQ(got, c.stored);
        EXPECT_TRUE(Shows("SERIAL CODE UPDATE SUCCESSFULL!"));
    }
}

TEST_F(FactorySettings, FailedWriteSaysFailureAndKeepsTheBlock) {
    auto before = Stored();
    Set("fault.tad_write", "1");
    dev.logCalls = true;
    EXPECT_EQ(DgSerialCodeUpdate("SN00000000000001", 16), 0);
    EXPECT_TRUE(Shows("SERIAL CODE UPDATE FAILURE!"));
    EXPECT_FALSE(Shows("SUCCESSFULL"));
    EXPECT_EQ(Stored(), before);
    // The filter names the position of the message, so the comparison also shows that a single
    // text was drawn there.
    EXPECT_EQ(CallsOf("WriteAlignString(3,144,"),
              std::vector<std::string>{"WriteAlignString(3,144,\"SERIAL CODE UPDATE FAILURE!\","
                                       "316,0,512)"});
    // The next write goes through again.
    EXPECT_EQ(DgSerialCodeUpdate("SN00000000000001", 16), 1);
    EXPECT_EQ(dev.registry.get("tad.serial"), "SN00000000000001");
}

TEST_F(FactorySettings, EveryReadFailsWithMinusOne) {
    Set("fault.tad_read", "-1");
    TadInfo tad;
    // Several reads in a row show that -1 is not counted down as a positive number is.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(ReadTADInfo(&tad), 0);
    Set("fault.tad_read", "0");
    EXPECT_EQ(ReadTADInfo(&tad), 0);
    EXPECT_EQ(tad.wLcdFrameRate, 60);
}

TEST_F(FactorySettings, FieldTextsStayWithinTheirFields) {
    TadInfo tad;
    // Without a NUL to stop at, the copy has to end by the size of the field or of the buffer, and
    // the cases below try both limits.
    std::memset(&tad, 'X', sizeof tad); // no NUL anywhere in the block
    std::memcpy(tad.szSerialNo, "0123456789ABCDEF", 16);
    char serial[32];
    EXPECT_EQ(DgTadFieldText(serial, sizeof serial, tad.szSerialNo, sizeof tad.szSerialNo), 1);
    EXPECT_STREQ(serial, "0123456789ABCDEF");
    char name[80];
    EXPECT_EQ(DgTadFieldText(name, sizeof name, tad.szTadName, sizeof tad.szTadName), 1);
    // The buffer has 80 bytes, so it is the field that ends the text at 64.
    EXPECT_EQ(std::strlen(name), 64u);
    char small[5];
    EXPECT_EQ(DgTadFieldText(small, sizeof small, tad.szSerialNo, sizeof tad.szSerialNo), 1);
    // Here the buffer is the limit: four characters and the closing NUL fill its 5 bytes.
    EXPECT_STREQ(small, "0123");
    // A first byte of 0xFF marks the field as blank: the result is 0 and the text is emptied, even
    // though the other serial digits are still there.
    tad.szSerialNo[0] = static_cast<char>(0xFF);
    EXPECT_EQ(DgTadFieldText(serial, sizeof serial, tad.szSerialNo, sizeof tad.szSerialNo), 0);
    EXPECT_STREQ(serial, "");
    std::memcpy(tad.szTadName, "AB\0CD", 5);
    EXPECT_EQ(DgTadFieldText(name, sizeof name, tad.szTadName, sizeof tad.szTadName), 1);
    EXPECT_STREQ(name, "AB");
}

TEST_F(FactorySettings, ProfileKeysBuildTheBlock) {
    std::map<std::string, std::string> keys;
    ASSERT_EQ(sim::ParseProfileText(R"({"tad": {"blank": true, "serial": "S1", "frame_rate": 50}})",
                                    &keys),
              "");
    // Blanking has to take effect before the other keys, or it would wipe the serial and frame
    // rate given with it. The first byte stays 0xFF, while the block as a whole no longer counts
    // as blank.
    ASSERT_EQ(sim::ApplySettings(dev, keys), "");
    EXPECT_EQ(dev.tad.bytes[0], 0xFF);
    EXPECT_EQ(dev.registry.get("tad.name"), "<blank>");
    EXPECT_EQ(dev.registry.get("tad.serial"), "S1");
    EXPECT_EQ(dev.registry.get("tad.frame_rate"), "50");
    EXPECT_EQ(dev.registry.get("tad.blank"), "0");
    // The field holds 16 characters and this text has 17; it is refused with an error text, not
    // shortened.
    EXPECT_NE(dev.registry.set("tad.serial", "SEVENTEEN-CHARS-X"), "");
    EXPECT_NE(dev.registry.set("fault.tad_read", "-2"), "");
    Set("tad.blank", "1");
    EXPECT_EQ(dev.registry.get("tad.blank"), "1");
}

TEST_F(FactorySettings, BlockIsKeptInTheStateFolder) {
    namespace fs = std::filesystem;
    // The process number keeps test runs at the same time out of each other's folder; the removal
    // below clears what an earlier process with that number may have left.
    fs::path dir = fs::temp_directory_path() / ("lcd-tad-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    Set("tad.serial", "KEPT-0001");
    ASSERT_EQ(sim::SaveState(dev, dir.string()), "");
    EXPECT_EQ(fs::file_size(dir / "tad.bin"), 512u);
    {
        sim::Device other;
        ASSERT_EQ(sim::LoadState(other, dir.string()), "");
        EXPECT_EQ(other.tad.bytes, dev.tad.bytes);
        EXPECT_EQ(other.registry.get("tad.serial"), "KEPT-0001");
    }
    // A file of the wrong size must be refused with a message that names the size expected.
    fs::resize_file(dir / "tad.bin", 100);
    {
        sim::Device other;
        std::string e = sim::LoadState(other, dir.string());
        EXPECT_NE(e.find("512 bytes"), std::string::npos) << e;
    }
    fs::remove_all(dir);
}

} // namespace
