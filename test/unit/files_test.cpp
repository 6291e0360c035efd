// File counting over a folder and a folder tree, with a small folder tree as a test double.
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/files.h"
#include "support/sim_fixture.h"

namespace {

struct Entry {
    std::string name;
    uint8_t attrib;
};

// Folders by path ("\\", "\\SUB"); each lists its entries in order. Patterns are ignored:
// every listing returns the entries whose attributes the search asks for.
class FakeTree final : public sim::FileSystem {
  public:
    std::map<std::string, std::vector<Entry>> folders;
    std::string cwd = "\\";
    std::vector<std::string> chdirs;
    std::vector<std::string> refuse; // folders that cannot be entered
    int open = 0;

    int16_t getDisk() override { return 0; }
    int16_t setDisk(int16_t) override { return 0; }
    int16_t chdir(const std::string &path) override {
        chdirs.push_back(path);
        std::string next =
            path.rfind('\\', 0) == 0 ? path : (cwd == "\\" ? "\\" : cwd + "\\") + path;
        for (const auto &r : refuse)
            if (r == next) return -1;
        if (!folders.count(next)) return -1;
        cwd = next;
        return 0;
    }
    std::string curdir(int16_t) override { return cwd; }
    int32_t findFirst(const std::string &, uint16_t attrib, DgFindData *fd) override {
        lists_.push_back({folders[cwd], 0, attrib});
        ++open;
        int32_t h = static_cast<int32_t>(lists_.size() - 1);
        return findNext(h, fd) == 0 ? h : (--open, -1);
    }
    int16_t findNext(int32_t h, DgFindData *fd) override {
        Listing &l = lists_[h];
        while (l.at < l.entries.size()) {
            const Entry &e = l.entries[l.at++];
            // Plain searches do not return folders; folder searches return both.
            if ((e.attrib & kAttrFolder) && !(l.attrib & kAttrFolder)) continue;
            std::memset(fd, 0, sizeof *fd);
            fd->bAttrib = e.attrib;
            std::strncpy(fd->szName, e.name.c_str(), sizeof fd->szName - 1);
            return 0;
        }
        return -1;
    }
    int16_t findClose(int32_t) override {
        --open;
        return 0;
    }

  private:
    struct Listing {
        std::vector<Entry> entries;
        size_t at;
        uint16_t attrib;
    };
    std::vector<Listing> lists_;
};

std::vector<std::string> g_seen;
int g_stopAt = 0;
int16_t Callback(const char *name) {
    g_seen.push_back(name);
    return static_cast<int16_t>(static_cast<int>(g_seen.size()) == g_stopAt ? 0 : 7);
}

class FileCount : public dgtest::SimTest {
  protected:
    FakeTree *tree = nullptr;
    FileCount() {
        auto t = std::make_unique<FakeTree>();
        tree = t.get();
        dev.files = std::move(t);
        g_seen.clear();
        g_stopAt = 0;
    }
    ~FileCount() override { DgSetFileCallback(nullptr); }
};

TEST_F(FileCount, CountsFilesNotFoldersAndSkipsTheVolumeLabelInTheCallback) {
    tree->folders["\\"] = {
        {"VOLUME", kAttrVolume}, {"A.BIN", 0}, {"SUB", kAttrFolder}, {"B.BIN", kAttrReadOnly}};
    int16_t status = -1;
    EXPECT_EQ(DgCountFiles("*.*", &status), 3);
    EXPECT_EQ(status, -1); // no callback set
    DgSetFileCallback(Callback);
    EXPECT_EQ(DgCountFiles("*.*", &status), 3);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"A.BIN", "B.BIN"}));
    EXPECT_EQ(status, 7);
    EXPECT_EQ(tree->open, 0);
}

TEST_F(FileCount, CallbackStopAtTheThirdFileCountsThree) {
    tree->folders["\\"] = {{"1", 0}, {"2", 0}, {"3", 0}, {"4", 0}, {"5", 0}};
    DgSetFileCallback(Callback);
    g_stopAt = 3;
    int16_t status = -1;
    EXPECT_EQ(DgCountFiles("*.*", &status), 3);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(tree->open, 0);
}

TEST_F(FileCount, EmptyFolderCountsNothing) {
    tree->folders["\\"] = {};
    int16_t status = 0;
    EXPECT_EQ(DgCountFiles("*.*", &status), 0);
    EXPECT_EQ(tree->open, 0);
}

TEST_F(FileCount, TreeWalkDescendsIntoFoldersButNotIntoItselfOrItsParent) {
    tree->folders["\\"] = {{"A", 0}, {"SUB", kAttrFolder}, {"B", 0}, {"TWO", kAttrFolder}};
    tree->folders["\\SUB"] = {
        {".", kAttrFolder}, {"..", kAttrFolder}, {"C", 0}, {"DEEP", kAttrFolder}};
    tree->folders["\\SUB\\DEEP"] = {{".", kAttrFolder}, {"..", kAttrFolder}, {"D", 0}, {"E", 0}};
    tree->folders["\\TWO"] = {{"F", 0}};
    int16_t status = 0;
    EXPECT_EQ(DgCountFilesTree("*.*", &status), 6);
    EXPECT_EQ(tree->cwd, "\\");
    EXPECT_EQ(tree->open, 0);
}

TEST_F(FileCount, AFolderThatCannotBeEnteredEndsThatListing) {
    tree->folders["\\"] = {{"A", 0}, {"BAD", kAttrFolder}, {"GOOD", kAttrFolder}};
    tree->folders["\\BAD"] = {{"X", 0}};
    tree->folders["\\GOOD"] = {{"Y", 0}};
    tree->refuse = {"\\BAD"};
    int16_t status = 0;
    EXPECT_EQ(DgCountFilesTree("*.*", &status), 1);
    EXPECT_EQ(tree->cwd, "\\");
}

// A folder whose path is too long to read counts its own files, is reported as not walked
// whole, and the walk goes on with the folders beside it and beside its parent. A folder
// that cannot be entered ends its parent's listing and is reported the same way.
TEST_F(FileCount, FoldersTheWalkCannotTakeWholeAreCountedAndTheWalkGoesOn) {
    const std::string a = "\\" + std::string(40, 'A'), b = a + "\\" + std::string(40, 'B');
    tree->folders["\\"] = {{std::string(40, 'A'), kAttrFolder}, {"Z", kAttrFolder}};
    tree->folders[a] = {{"F1", 0}, {std::string(40, 'B'), kAttrFolder}, {"A2", kAttrFolder}};
    tree->folders[b] = {{"F2", 0}, {"CCC", kAttrFolder}, {"DDD", kAttrFolder}};
    tree->folders[b + "\\CCC"] = {{"F3", 0}};
    tree->folders[b + "\\DDD"] = {{"F4", 0}};
    tree->folders[a + "\\A2"] = {{"F5", 0}, {"BAD", kAttrFolder}, {"GOOD", kAttrFolder}};
    tree->folders[a + "\\A2\\BAD"] = {{"F6", 0}};
    tree->folders[a + "\\A2\\GOOD"] = {{"F7", 0}};
    tree->folders["\\Z"] = {{"F8", 0}};
    tree->refuse = {a + "\\A2\\BAD"};
    DgSetFileCallback(Callback);
    int16_t status = 0;
    uint16_t notWalked = 0;
    EXPECT_EQ(DgCountFilesTree("*.*", &status, &notWalked), 4);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"F1", "F2", "F5", "F8"}));
    EXPECT_EQ(notWalked, 2); // the 82-character folder and the one that cannot be entered
    EXPECT_EQ(tree->cwd, "\\");
    EXPECT_EQ(tree->open, 0);
}

TEST_F(FileCount, CallbackStopEndsOnlyItsOwnListing) {
    tree->folders["\\"] = {{"A", 0}, {"B", 0}, {"SUB", kAttrFolder}};
    tree->folders["\\SUB"] = {{"C", 0}, {"D", 0}};
    DgSetFileCallback(Callback);
    g_stopAt = 1; // the root listing stops at A
    int16_t status = 0;
    EXPECT_EQ(DgCountFilesTree("*.*", &status), 3); // A, then C and D
    EXPECT_EQ(g_seen, (std::vector<std::string>{"A", "C", "D"}));
}

} // namespace
