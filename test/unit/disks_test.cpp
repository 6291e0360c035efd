// The disk layer: device paths stay inside a disk's folder, files and listings through the
// platform calls, RAM disks, formatting, and the host side other models use.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/disk.h"
#include "platform/ftl.h"
#include "platform/sdklib.h"
#include "shell/files.h"
#include "support/host_only.h"
#include "support/sim_fixture.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const std::string &s) {
    return {s.begin(), s.end()};
}

class Disks : public dgtest::SimTest {
  protected:
    sim::Disks &disks = dev.disks;
    fs::path RootC() { return disks.root(sim::kDriveC); }
};

TEST_F(Disks, PathsThatWouldLeaveTheDiskAreRefused) {
    fs::path outside = RootC().parent_path() / "outside.txt";
    std::ofstream(outside) << "host";
    fs::create_directory(RootC() / "DIAG");
    fs::create_symlink(outside, RootC() / "DIAG" / "LINK.TXT");
    fs::create_directory_symlink(RootC().parent_path(), RootC() / "UP");
    struct {
        const char *path;
    } cases[] = {{"C:\\..\\outside.txt"}, {"C:\\DIAG\\..\\..\\outside.txt"},
                 {"C:\\DIAG\\LINK.TXT"},  {"C:\\UP\\outside.txt"},
                 {"C:\\DI:AG\\X"},        {"C:\\*.TXT"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(_afopen(c.path, "rb"), nullptr);
        EXPECT_EQ(_afopen(c.path, "wb"), nullptr);
    }
    // An absolute host path is a path of the current disk, inside its folder.
    DgFile *f = _afopen(outside.c_str(), "wb");
    ASSERT_EQ(f, nullptr); // its folders do not exist on C:
    std::ifstream in(outside);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "host");
    EXPECT_EQ(disks.openFiles(), 0u);
}

TEST_F(Disks, FilesAreWrittenAndReadCaseInsensitivelyOnTheirDrive) {
    ASSERT_EQ(disks.writeFile(sim::kDriveC, "\\Diag\\Data.bin", Bytes("12345")), "");
    DgFile *f = _afopen("c:/DIAG/DATA.BIN", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(_filesize(f), 5);
    char buf[8] = {};
    EXPECT_EQ(_fread(buf, 1, 8, f), 5u);
    EXPECT_STREQ(buf, "12345");
    EXPECT_EQ(__fseek(f, 1, kSeekSet), 0);
    EXPECT_EQ(_fread(buf, 2, 1, f), 1u);
    EXPECT_EQ(std::string(buf, 2), "23");
    EXPECT_EQ(_fwrite("x", 1, 1, f), 0u); // opened for reading
    EXPECT_EQ(_fclose(f), 0);
    EXPECT_EQ(_fclose(f), -1); // a handle closed twice is refused
    EXPECT_EQ(_fread(buf, 1, 1, f), 0u);

    ASSERT_EQ(_setdisk(sim::kDriveB), 0);
    f = _afopen("\\DIAG_SD.TST", "wb+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(_fwrite("abc", 1, 3, f), 3u);
    EXPECT_EQ(_fclose(f), 0);
    auto data = disks.readFile(sim::kDriveB, "\\diag_sd.tst");
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, Bytes("abc"));
    EXPECT_FALSE(disks.readFile(sim::kDriveC, "\\DIAG_SD.TST"));
}

// A file open for reading that another handle or the host side cuts short reads what the
// file holds now (a read past its end gives nothing), and never what is no longer there.
TEST_F(Disks, AFileCutShortWhileOpenForReadingReadsWhatItHoldsNow) {
    const std::vector<uint8_t> big(3 * 4096, 'a');
    const struct {
        const char *how;
        std::function<void()> cut;
    } cases[] = {
        {"opened for writing",
         [] {
             DgFile *w = _afopen("\\CUT.BIN", "wb");
             ASSERT_NE(w, nullptr);
             EXPECT_EQ(_fwrite("0123456789", 1, 10, w), 10u);
             EXPECT_EQ(_fclose(w), 0);
         }},
        {"written whole",
         [this] {
             ASSERT_EQ(disks.writeFile(sim::kDriveC, "\\CUT.BIN", Bytes("0123456789")), "");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_EQ(disks.writeFile(sim::kDriveC, "\\CUT.BIN", big), "");
        DgFile *f = _afopen("\\CUT.BIN", "rb");
        ASSERT_NE(f, nullptr);
        std::vector<char> buf(4096);
        EXPECT_EQ(_fread(buf.data(), 1, 4096, f), 4096u);
        c.cut();
        EXPECT_EQ(_fread(buf.data(), 1, 4096, f), 0u); // past the new end
        EXPECT_EQ(__fseek(f, 2, kSeekSet), 0);
        EXPECT_EQ(_fread(buf.data(), 1, 4096, f), 8u);
        EXPECT_EQ(std::string(buf.data(), 8), "23456789");
        EXPECT_EQ(_fclose(f), 0);
    }
}

TEST_F(Disks, CardsWithoutMediaOrProtectedRefuseFiles) {
    EXPECT_EQ(_afopen("A:\\X", "wb"), nullptr); // A: holds no card by default
    EXPECT_EQ(_setdisk(sim::kDriveA), -1);
    Set("card.B.wp", "1");
    EXPECT_EQ(_afopen("B:\\X", "wb"), nullptr);
    ASSERT_EQ(disks.writeFile(sim::kDriveB, "\\X", Bytes("1")), "");
    DgFile *f = _afopen("B:\\X", "rb");
    EXPECT_NE(f, nullptr);
    _fclose(f);
    Set("card.B", "masked");
    EXPECT_EQ(_afopen("B:\\X", "rb"), nullptr);
}

TEST_F(Disks, FoldersAndListingsFollowTheDisk) {
    // Under node, Debian's emscripten (3.1.6) hands utimensat's times to the real file system
    // in milliseconds where seconds are due (and its time_t ends in 2038).
    DG_HOST_ONLY("file times");
    ASSERT_EQ(disks.writeFile(sim::kDriveC, "\\B.BIN", Bytes("1")), "");
    ASSERT_EQ(disks.writeFile(sim::kDriveC, "\\a.txt", Bytes("22")), "");
    ASSERT_EQ(disks.writeFile(sim::kDriveC, "\\SUB\\C.BIN", Bytes("333")), "");
    std::vector<std::string> names;
    DgFindData fd;
    int32_t h = _afindfirst("C:\\*.*", &fd, kAttrFolder);
    ASSERT_NE(h, -1);
    do
        names.push_back(fd.szName);
    while (_afindnext(h, &fd) == 0);
    EXPECT_EQ(_findclose(h), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "B.BIN", "SUB"}));
    h = _afindfirst("*.bin", &fd, 0);
    ASSERT_NE(h, -1);
    EXPECT_STREQ(fd.szName, "B.BIN");
    EXPECT_EQ(fd.dwSize, 1u);
    EXPECT_EQ(fd.wDate, (2026 - 1980) << 9 | 1 << 5 | 1); // stamped by the device's clock
    EXPECT_EQ(_afindnext(h, &fd), -1);
    _findclose(h);

    EXPECT_EQ(_achdir("\\sub"), 0);
    char cwd[80];
    EXPECT_EQ(_agetcurdir(sim::kDriveC, cwd), 0);
    EXPECT_STREQ(cwd, "\\SUB");
    h = _afindfirst("*.*", &fd, kAttrFolder);
    ASSERT_NE(h, -1);
    EXPECT_STREQ(fd.szName, "."); // a subfolder lists itself and its parent first
    _findclose(h);
    EXPECT_EQ(_achdir(".."), 0);
    EXPECT_EQ(_achdir(".."), -1); // nothing above the root
    EXPECT_EQ(_achdir("\\NONE"), -1);
    int16_t status = 0;
    EXPECT_EQ(DgCountFilesTree("*.*", &status), 3);
}

TEST_F(Disks, RamDisksTakeLettersFromZAndGoAway) {
    EXPECT_EQ(_getdisknum(), 3);
    int16_t drive = FTL_CreateRamDisk(0x10000);
    ASSERT_EQ(drive, 3);
    EXPECT_EQ(_getdisknum(), 4);
    EXPECT_EQ(_getdiskchar(drive), 'Z');
    EXPECT_EQ(_GetDriverType("Z:"), kDriveFixed);
    EXPECT_NE(_isformateddisk(drive), 0); // a new RAM disk holds no file system
    EXPECT_EQ(_afopen("Z:\\X", "wb"), nullptr);
    EXPECT_EQ(FormatSmartMedia(drive, kFat12), 0);
    EXPECT_EQ(_isformateddisk(drive), 0);
    // A file written on a RAM disk brings its folder with it (the PC link's handshake files);
    // a file read does not.
    EXPECT_EQ(_afopen("z:\\DIAGNOSE\\UMSREPLY.DAT", "rb"), nullptr);
    EXPECT_TRUE(disks.list(drive).empty());
    DgFile *f = _afopen("z:\\DIAGNOSE\\UMSREPLY.DAT", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(_fclose(f), 0);
    ASSERT_EQ(disks.writeFile(drive, "\\DIAGNOSE\\UMSREPLY.DAT", Bytes("OK")), "");
    auto list = disks.list(drive);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].path, "\\DIAGNOSE");
    EXPECT_TRUE(list[0].folder);
    EXPECT_EQ(list[1].path, "\\DIAGNOSE\\UMSREPLY.DAT");
    EXPECT_EQ(list[1].size, 2u);
    fs::path root = disks.root(drive);
    EXPECT_EQ(FTL_DestroyRamDisk('C'), -1);
    EXPECT_EQ(FTL_DestroyRamDisk('z'), 0);
    EXPECT_FALSE(fs::exists(root));
    EXPECT_EQ(_getdisknum(), 3);
    EXPECT_EQ(_GetDriverType("Z:"), kDriveNone);
    EXPECT_EQ(FTL_DestroyRamDisk('Z'), -1);
}

TEST_F(Disks, AFullDiskTakesWhatFitsAndSaysSo) {
    int16_t drive = FTL_CreateRamDisk(1000);
    ASSERT_EQ(FormatSmartMedia(drive, kFat12), 0);
    ASSERT_EQ(disks.writeFile(drive, "\\A.BIN", std::vector<uint8_t>(600, 1)), "");
    DgFile *f = _afopen("Z:\\B.BIN", "wb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> data(512, 2);
    EXPECT_EQ(_fwrite(data.data(), 1, 512, f), 400u);
    EXPECT_EQ(_fwrite(data.data(), 1, 1, f), 0u);
    EXPECT_EQ(__fseek(f, 0, kSeekSet), 0);
    EXPECT_EQ(_fwrite(data.data(), 4, 100, f), 100u); // overwriting needs no room
    EXPECT_EQ(_fclose(f), 0);
    EXPECT_EQ(disks.usedBytes(drive), 1000u);
}

// A file opened to append is written at its end, whatever its position says before the
// first write: the room left is counted from there.
TEST_F(Disks, AnAppendTakesOnlyTheRoomLeft) {
    int16_t drive = FTL_CreateRamDisk(1000);
    ASSERT_EQ(FormatSmartMedia(drive, kFat12), 0);
    ASSERT_EQ(disks.writeFile(drive, "\\A.BIN", std::vector<uint8_t>(600, 1)), "");
    DgFile *f = _afopen("Z:\\A.BIN", "ab");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> data(512, 2);
    EXPECT_EQ(_fwrite(data.data(), 1, 512, f), 400u);
    EXPECT_EQ(_fclose(f), 0);
    EXPECT_EQ(disks.usedBytes(drive), 1000u);
}

TEST_F(Disks, FormatEmptiesTheDiskAndRecordsTheType) {
    ASSERT_EQ(disks.writeFile(sim::kDriveC, "\\DIAG\\X.BIN", Bytes("1")), "");
    EXPECT_EQ(FormatSmartMedia(sim::kDriveC, 7), 4); // not a FAT type
    EXPECT_TRUE(disks.readFile(sim::kDriveC, "\\DIAG\\X.BIN"));
    EXPECT_EQ(FormatSmartMedia(sim::kDriveC, kFat32), 0);
    EXPECT_FALSE(disks.readFile(sim::kDriveC, "\\DIAG\\X.BIN"));
    EXPECT_EQ(*dev.registry.get("disk.C.fat"), "11");
    Set("fault.format", "1");
    EXPECT_NE(FormatSmartMedia(sim::kDriveB, kFat16), 0);
}

TEST_F(Disks, SeedingKeepsWhatTheDiskHolds) {
    ASSERT_EQ(disks.seedFile(sim::kDriveC, "\\DIAG\\A.BIN", Bytes("first")), "");
    ASSERT_EQ(disks.seedFile(sim::kDriveC, "\\diag\\a.bin", Bytes("second")), "");
    EXPECT_EQ(*disks.readFile(sim::kDriveC, "\\DIAG\\A.BIN"), Bytes("first"));
    EXPECT_NE(disks.writeFile(sim::kDriveC, "\\..\\ESCAPE", Bytes("x")), "");
}

TEST_F(Disks, TheFormatOfEachDiskIsKeptBetweenRuns) {
    Set("disk.B.formatted", "0");
    auto kept = dev.registry.persisted();
    for (const char *k : {"disk.C.formatted", "disk.A.formatted", "disk.B.fat", "disk.C.fat"})
        EXPECT_TRUE(kept.count(k)) << k;
    EXPECT_EQ(kept["disk.B.formatted"], "0");
    EXPECT_FALSE(kept.count("card.B")); // the card in the slot is the profile's
}

// A folder given as C: is marked as a disk; the mark is never one of the disk's files, and
// the device's format leaves it.
TEST_F(Disks, TheMarkOfAGivenFolderIsNoFileOfTheDisk) {
    fs::path given = RootC().parent_path() / "given-C";
    fs::create_directories(given);
    Set("disk.C", given.string());
    ASSERT_TRUE(fs::is_regular_file(given / ".dgsim-disk"));
    ASSERT_EQ(disks.writeFile(sim::kDriveC, "\\A.BIN", Bytes("1")), "");
    DgFindData fd;
    int32_t h = _afindfirst("C:\\*.*", &fd, kAttrFolder | kAttrHidden);
    ASSERT_NE(h, -1);
    EXPECT_STREQ(fd.szName, "A.BIN");
    EXPECT_EQ(_afindnext(h, &fd), -1);
    _findclose(h);
    EXPECT_EQ(disks.list(sim::kDriveC).size(), 1u);
    for (const char *path : {"C:\\.dgsim-disk", "C:\\.DGSIM-DISK"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(_afopen(path, "rb"), nullptr);
        EXPECT_EQ(_afopen(path, "wb"), nullptr);
    }
    EXPECT_EQ(FormatSmartMedia(sim::kDriveC, kFat16), 0);
    EXPECT_TRUE(fs::is_regular_file(given / ".dgsim-disk"));
    EXPECT_FALSE(fs::exists(given / "A.BIN"));
    // Marked, it is taken again however full.
    std::ofstream(given / "B.BIN") << "2";
    Set("disk.C", "");
    Set("disk.C", given.string());
}

TEST(DiskFolders, AStateFolderKeepsCAndTheCardsAndTheTemporaryFolderGoes) {
    fs::path state =
        fs::temp_directory_path() / ("dgsim-disks-test-state-" + std::to_string(getpid()));
    fs::remove_all(state);
    fs::path ram;
    {
        sim::Device d;
        d.stateDir = state.string();
        sim::DeviceScope scope(d);
        ASSERT_EQ(d.disks.writeFile(sim::kDriveC, "\\KEEP.BIN", Bytes("1")), "");
        int16_t drive = FTL_CreateRamDisk(4096);
        ram = d.disks.root(drive);
        EXPECT_TRUE(fs::exists(ram));
    }
    EXPECT_TRUE(fs::exists(state / "disks" / "C" / "KEEP.BIN"));
    EXPECT_FALSE(fs::exists(ram));
    fs::remove_all(state);
}

// A C: that goes with the run gets its sample files when it is first used after each start,
// so a run that never looks at it writes nothing; a state folder's C: gets them at the start.
TEST(DiskFolders, SampleFilesArriveBeforeCIsUsed) {
    sim::Device d;
    sim::DeviceScope scope(d);
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        d.startProgram();
        ASSERT_TRUE(d.disks.beforeUseOfC); // nothing written yet
        EXPECT_TRUE(fs::exists(d.disks.root(sim::kDriveC) / "README.TXT"));
        EXPECT_TRUE(d.disks.readFile(sim::kDriveC, "\\DIAG\\DATA\\TABLE.DAT"));
        EXPECT_FALSE(d.disks.beforeUseOfC);
        EXPECT_EQ(d.disks.format(sim::kDriveC, kFat16), 0); // the next start seeds again
        EXPECT_FALSE(fs::exists(d.disks.root(sim::kDriveC) / "README.TXT"));
    }
    fs::path state = fs::temp_directory_path() / ("dgsim-samples-" + std::to_string(getpid()));
    fs::remove_all(state);
    {
        sim::Device kept;
        kept.stateDir = state.string();
        sim::DeviceScope keptScope(kept);
        kept.startProgram();
        EXPECT_FALSE(kept.disks.beforeUseOfC);
        EXPECT_TRUE(fs::exists(state / "disks" / "C" / "DIAG" / "FONT.BIN"));
    }
    fs::remove_all(state);
}

} // namespace
