// Cards whose files are a FAT image: the image's files are the card's, and the card's files
// go back into the image when the state is saved. Needs the mtools commands.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/profile.h"
#include "models/card_image.h"
#include "platform/disk.h"
#include "platform/sdklib.h"
#include "support/host_only.h"
#include "support/sim_fixture.h"
#include "tests/sd_card.h"

namespace {

namespace fs = std::filesystem;

class CardImage : public dgtest::SimTest {
  protected:
    // Each case has its own folder: the cases run at the same time as separate tests.
    fs::path dir = fs::temp_directory_path() /
                   ("dgsim-card-image-" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                    "-" + std::to_string(getpid()));
    std::string image = (dir / "card.img").string();
    void SetUp() override {
        if (std::system("command -v mformat >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "mtools is not installed (scripts/deps.sh installs it)";
        fs::remove_all(dir);
        fs::create_directories(dir / "seed");
        std::ofstream(dir / "seed" / "HELLO.TXT") << "hello";
        std::string cmd = "MTOOLS_SKIP_CHECK=1 mformat -C -i '" + image +
                          "' -f 1440 :: && MTOOLS_SKIP_CHECK=1 mcopy -i '" + image + "' '" +
                          (dir / "seed" / "HELLO.TXT").string() + "' ::/";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A shell command's output (mtools in the C.UTF-8 locale); *status its exit status.
    static std::string Sh(const std::string &cmd, int *status = nullptr) {
        std::string full = "export MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8; " + cmd + " 2>&1";
        FILE *p = popen(full.c_str(), "r");
        std::string out;
        std::array<char, 4096> buf;
        size_t n;
        while (p && (n = fread(buf.data(), 1, buf.size(), p)) > 0)
            out.append(buf.data(), n);
        int st = p ? pclose(p) : -1;
        if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return out;
    }
    static std::vector<uint8_t> Contents(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // fsck.fat finds the image's file system sound (dosfstools; skipped where missing).
    static void ExpectSound(const std::string &img) {
        if (std::system("command -v fsck.fat >/dev/null 2>&1 || test -x /usr/sbin/fsck.fat") != 0)
            return;
        int status = 0;
        std::string out = Sh("PATH=$PATH:/usr/sbin fsck.fat -n '" + img + "'", &status);
        EXPECT_EQ(status, 0) << out;
    }
    std::string Save() { return sim::SaveState(dev, (dir / "state").string()); }
};

TEST_F(CardImage, TheImagesFilesAreTheCardsAndGoBackOnSave) {
    DG_HOST_ONLY("mtools processes");
    Set("card.B.image", image);
    EXPECT_EQ(*dev.registry.get("card.B.size"), "1474560");
    DgFile *f = _afopen("B:\\HELLO.TXT", "rb");
    ASSERT_NE(f, nullptr);
    char buf[8] = {};
    EXPECT_EQ(_fread(buf, 1, 5, f), 5u);
    EXPECT_STREQ(buf, "hello");
    _fclose(f);
    f = _afopen("B:\\DIAG_SD.TST", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(_fwrite("55555", 1, 5, f), 5u);
    _fclose(f);
    ASSERT_EQ(sim::SaveState(dev, (dir / "state").string()), "");
    fs::path back = dir / "back";
    sim::CardImageCopy scratch;
    ASSERT_EQ(sim::CardImageToFolder(image, back, &scratch), "");
    EXPECT_TRUE(fs::exists(back / "HELLO.TXT"));
    EXPECT_EQ(fs::file_size(back / "DIAG_SD.TST"), 5u);
    EXPECT_FALSE(fs::exists(image + ".dgsim-tmp"));
}

TEST_F(CardImage, AFileThatIsNoFatImageIsRefusedAndTheCardKeepsItsFolder) {
    std::string junk = (dir / "junk.img").string();
    std::ofstream(junk) << "not a file system";
    EXPECT_NE(dev.registry.set("card.B.image", junk), "");
    EXPECT_NE(dev.registry.set("card.B.image", (dir / "none.img").string()), "");
    EXPECT_EQ(*dev.registry.get("card.B.image"), "");
    std::ifstream in(junk);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "not a file system");
}

TEST_F(CardImage, TakingTheImageAwayWritesItBack) {
    DG_HOST_ONLY("mtools processes");
    Set("card.B.image", image);
    ASSERT_EQ(dev.disks.writeFile(2, "\\NEW.BIN", {1, 2, 3}), "");
    Set("card.B.image", "");
    EXPECT_FALSE(dev.disks.readFile(2, "\\NEW.BIN")); // the slot's own folder again
    fs::path back = dir / "back";
    sim::CardImageCopy scratch;
    ASSERT_EQ(sim::CardImageToFolder(image, back, &scratch), "");
    EXPECT_EQ(fs::file_size(back / "NEW.BIN"), 3u);
}

// The run changes one file and removes another: only they change in the image; every other
// file keeps its attributes, its long name (UTF-8 on the host) and its date, and an image
// whose card was not changed is not written at all.
TEST_F(CardImage, OnlyWhatTheProgramChangedGoesBack) {
    DG_HOST_ONLY("mtools processes");
    const std::string i = "-i '" + image + "' ";
    std::ofstream(dir / "seed" / "KEEP.TXT") << "kept";
    ASSERT_EQ(Sh("mcopy " + i + "'" + (dir / "seed" / "KEEP.TXT").string() +
                 "' '::/Caf\xC3\xA9 r\xC3\xA9sum\xC3\xA9.txt' && mmd " + i + "::/SUB && mcopy " +
                 i + "'" + (dir / "seed" / "KEEP.TXT").string() + "' ::/SUB/DEEP.BIN && mcopy " +
                 i + "'" + (dir / "seed" / "KEEP.TXT").string() + "' ::/KEEP.TXT && mattrib " + i +
                 "+r +h +s '::/Caf\xC3\xA9 r\xC3\xA9sum\xC3\xA9.txt' && mattrib " + i +
                 "-a ::/KEEP.TXT && echo done"),
              "done\n");
    const std::string attribs = "mattrib " + i + "'::/*'", listing = "mdir -a " + i + "::/";
    std::string attribsBefore = Sh(attribs), listingBefore = Sh(listing);
    ASSERT_NE(listingBefore.find("Caf\xC3\xA9 r\xC3\xA9sum\xC3\xA9.txt"), std::string::npos);
    std::vector<uint8_t> bytes = Contents(image);

    Set("card.B.image", image);
    EXPECT_TRUE(dev.disks.readFile(2, "\\Caf\xC3\xA9 r\xC3\xA9sum\xC3\xA9.txt"));
    ASSERT_EQ(Save(), "");
    EXPECT_EQ(Contents(image), bytes) << "the card was not changed";

    ASSERT_EQ(dev.disks.writeFile(2, "\\HELLO.TXT", {'n', 'e', 'w'}), "");
    fs::remove(dev.disks.root(2) / "SUB" / "DEEP.BIN");
    ASSERT_EQ(Save(), "");
    ExpectSound(image);
    EXPECT_EQ(Sh("mtype " + i + "::/HELLO.TXT"), "new");
    EXPECT_NE(Sh("mdir -a -b " + i + "::/SUB/DEEP.BIN").find("not found"), std::string::npos);
    auto without = [](std::string text, const std::string &name) {
        std::string out;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (line.find(name) == std::string::npos &&
                line.find("bytes free") == std::string::npos &&
                line.find("files") == std::string::npos)
                out += line + "\n";
        return out;
    };
    EXPECT_NE(without(attribsBefore, "HELLO").find("SHR"), std::string::npos) << attribsBefore;
    EXPECT_EQ(without(Sh(attribs), "HELLO"), without(attribsBefore, "HELLO"));
    EXPECT_EQ(without(Sh(listing), "HELLO"), without(listingBefore, "HELLO"));
}

// A root holding only hidden files is not an empty card.
TEST_F(CardImage, HiddenFilesAloneAreCopiedOut) {
    DG_HOST_ONLY("mtools processes");
    ASSERT_EQ(Sh("mattrib -i '" + image + "' +h ::/HELLO.TXT && echo ok"), "ok\n");
    Set("card.B.image", image);
    EXPECT_TRUE(dev.disks.readFile(2, "\\HELLO.TXT"));
}

// The card's room is its file system's free space, in whole clusters: a write that does not
// fit is cut short as on a real card, and the SD test fails on a full card.
TEST_F(CardImage, AFullCardTakesOnlyWhatItsFileSystemHolds) {
    DG_HOST_ONLY("mtools processes");
    const std::string small = (dir / "small.img").string();
    ASSERT_EQ(Sh("mformat -C -i '" + small + "' -T 400 -c 1 :: && echo ok"), "ok\n");
    int status = 0;
    std::string free =
        Sh("mdir -a -i '" + small + "' ::/ | tr -d ' ' | grep -o '[0-9]*bytesfree'", &status);
    uint64_t room = std::stoull(free);
    ASSERT_GT(room, 512u * 3);
    // Everything but two clusters of 512 bytes.
    std::ofstream(dir / "seed" / "FILL.BIN") << std::string(room - 1024, 'f');
    ASSERT_EQ(Sh("mcopy -i '" + small + "' '" + (dir / "seed" / "FILL.BIN").string() +
                 "' ::/ && echo ok"),
              "ok\n");
    Set("card.B.image", small);
    struct {
        uint32_t bytes, taken; // one write of a new file
    } cases[] = {{1025, 1024}, {1024, 1024}, {1, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        std::vector<char> data(c.bytes, 'x');
        DgFile *f = _afopen("B:\\NEW.BIN", "wb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(_fwrite(data.data(), 1, c.bytes, f), c.taken);
        _fclose(f);
    }
    // Two clusters: NEW.BIN holds one; a second file gets the other, a third nothing.
    DgFile *f = _afopen("B:\\TWO.BIN", "wb");
    EXPECT_EQ(_fwrite("12", 1, 2, f), 2u);
    _fclose(f);
    f = _afopen("B:\\THREE.BIN", "wb");
    EXPECT_EQ(_fwrite("3", 1, 1, f), 0u);
    _fclose(f);
    EXPECT_EQ(DgSdRwTest(2), 0);
    EXPECT_TRUE(Shows("SD CARD TEST NG."));
    ASSERT_EQ(Save(), "");
    ExpectSound(small);
    EXPECT_EQ(Sh("mtype -i '" + small + "' ::/TWO.BIN"), "12");
}

// A write-back that fails names the card, and the rest of the state is saved all the same.
TEST_F(CardImage, ASaveThatFailsSaysWhatWasAndWasNotSaved) {
    DG_HOST_ONLY("mtools processes");
    Set("card.B.image", image);
    ASSERT_EQ(dev.disks.writeFile(2, "\\NEW.BIN", {1}), "");
    fs::remove(image);
    std::string e = Save();
    EXPECT_EQ(
        e.rfind("part of the device state was not saved:\n  not saved: the files of card B (" +
                    image + "): ",
                0),
        0u)
        << e;
    EXPECT_NE(e.find("\n  saved in " + (dir / "state").string() + ": state.json, tad.bin"),
              std::string::npos)
        << e;
    EXPECT_TRUE(fs::exists(dir / "state" / "state.json"));
}

// The new image is made in a file created for it: a planted link of any name beside the
// image is never written through, and an image that is a link is written to its file.
TEST_F(CardImage, ANewImageFollowsNoPlantedLinkAndALinkedImageStaysALink) {
    DG_HOST_ONLY("mtools processes");
    fs::path real = dir / "real", victim = dir / "victim.txt", link = dir / "link.img";
    fs::create_directories(real);
    fs::rename(image, real / "card.img");
    fs::create_symlink(real / "card.img", link);
    std::ofstream(victim) << "victim";
    for (const char *planted : {"card.img.dgsim-tmp", ".card.img.dgsim-tmp", "card.img.tmp"})
        fs::create_symlink(victim, real / planted);
    fs::create_symlink(victim, dir / "link.img.dgsim-tmp");
    Set("card.B.image", link.string());
    ASSERT_EQ(dev.disks.writeFile(2, "\\NEW.BIN", {'n'}), "");
    ASSERT_EQ(Save(), "");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Sh("mtype -i '" + (real / "card.img").string() + "' ::/NEW.BIN"), "n");
    EXPECT_EQ(Contents(victim.string()), (std::vector<uint8_t>{'v', 'i', 'c', 't', 'i', 'm'}));
    size_t files = 0;
    for ([[maybe_unused]] const auto &e : fs::directory_iterator(real))
        ++files;
    EXPECT_EQ(files, 4u) << "only the image and the planted links";
}

} // namespace
