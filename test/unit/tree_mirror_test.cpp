// A tree mirrored from memory to the machine's files and back: the far side ends as the near
// one, whatever it held, and a file whose bytes are the same is not written again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "core/host_folders.h"
#include "host/posix/posix_files.h"
#include "host/web/memory_files.h"
#include "host/web/tree_mirror.h"
#include "support/temp_dir.h"

namespace {

using namespace sim;

void Put(HostFiles &files, const std::string &path, const std::string &bytes) {
    FileHandle h(files, files.open(path, kOpenWrite | kOpenCreate | kOpenTruncate, 0644));
    files.write(h.get(), bytes.data(), bytes.size());
}

std::string Whole(HostFiles &files, const std::string &path) {
    FileHandle h(files, files.open(path, kOpenRead, 0));
    std::string s;
    char buf[64];
    for (FileResult n; h.ok() && (n = files.read(h.get(), buf, sizeof buf)).value > 0;)
        s.append(buf, static_cast<size_t>(n.value));
    return s;
}

// Every entry under root, sorted: "folder/" or "file=bytes".
std::string Tree(HostFiles &files, const std::string &root, const std::string &rel = "") {
    std::vector<FolderEntry> entries;
    files.list(root + rel, &entries);
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry &a, const FolderEntry &b) { return a.name < b.name; });
    std::string s;
    for (const FolderEntry &e : entries) {
        std::string path = rel + "/" + e.name;
        if (e.info.kind == FileKind::Folder)
            s += path + "/ " + Tree(files, root, path);
        else
            s += path + "=" + Whole(files, root + path) + " ";
    }
    return s;
}

int64_t Mtime(HostFiles &files, const std::string &path) {
    FileInfo i;
    files.pathInfo(path, &i, false);
    return i.mtimeNs;
}

class Mirror : public ::testing::Test {
  protected:
    std::filesystem::path dir = dgtest::NewTempDir("dg_tree_mirror");
    std::string disk = dir.string();
    PosixFiles posix;
    MemoryFiles memory;
    const std::string mem = "/state";

    Mirror() {
        memory.makeFolder(mem, 0755);
        MakeFolders(memory, mem + "/sub/deeper");
        memory.makeFolder(mem + "/empty", 0755);
        Put(memory, mem + "/a", "1");
        Put(memory, mem + "/sub/b", "2");
        Put(memory, mem + "/sub/deeper/c", "3");
        Put(memory, mem + "/zero", "");
    }
    ~Mirror() override { std::filesystem::remove_all(dir); }
};

TEST_F(Mirror, TheFarSideEndsAsTheNearOne) {
    // What the machine's side held: a file of other bytes, one that is gone, a file where a
    // folder is to be, a folder where a file is to be, and a folder with files of its own.
    Put(posix, disk + "/a", "old and longer");
    Put(posix, disk + "/gone", "x");
    Put(posix, disk + "/sub", "a file");
    MakeFolders(posix, disk + "/zero/inner");
    MakeFolders(posix, disk + "/stray/more");
    Put(posix, disk + "/stray/more/f", "f");
    const std::string want = "/a=1 /empty/ /sub/ /sub/b=2 /sub/deeper/ /sub/deeper/c=3 /zero= ";
    ASSERT_EQ(Tree(memory, mem), want);
    ASSERT_TRUE(MirrorTree(memory, mem, posix, disk).ok());
    EXPECT_EQ(Tree(posix, disk), want);

    // And back into an emptied memory tree, its own folder made again.
    RemoveTree(memory, mem);
    ASSERT_TRUE(MirrorTree(posix, disk, memory, mem).ok());
    EXPECT_EQ(Tree(memory, mem), want);
}

TEST_F(Mirror, FilesWithTheSameBytesAreNotWrittenAgain) {
    ASSERT_TRUE(MirrorTree(memory, mem, posix, disk).ok());
    MemoryFiles back;
    ASSERT_TRUE(MirrorTree(posix, disk, back, mem).ok());
    const int64_t early = 1000000000; // a time no write now gives
    back.setTimes(mem + "/sub/b", early);
    back.setTimes(mem + "/a", early);
    Put(posix, disk + "/a", "9");
    ASSERT_TRUE(MirrorTree(posix, disk, back, mem).ok());
    EXPECT_EQ(Mtime(back, mem + "/sub/b"), early);
    EXPECT_NE(Mtime(back, mem + "/a"), early);
    EXPECT_EQ(Whole(back, mem + "/a"), "9");
}

TEST_F(Mirror, AMissingSourceIsAFailure) {
    EXPECT_EQ(MirrorTree(memory, "/nope", posix, disk).error, ENOENT);
}

} // namespace
