// Cards whose files are a FAT image: the image's files are the card's, and the card's files
// go back into the image when the state is saved. Needs the mtools commands.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/profile.h"
#include "models/card_image.h"
#include "platform/disk.h"
#include "support/host_only.h"
#include "support/sim_fixture.h"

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
    ASSERT_EQ(sim::CardImageToFolder(image, back), "");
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
    ASSERT_EQ(sim::CardImageToFolder(image, back), "");
    EXPECT_EQ(fs::file_size(back / "NEW.BIN"), 3u);
}

} // namespace
