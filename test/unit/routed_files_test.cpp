// The routed files: a fresh temporary folder holds "mem" (a memory tree) and "disk" (the
// machine's). What is written under mem is in memory and not on the machine's disk, the rest
// the other way round; handles, renames, temporary names and mappings keep to their side.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/host_folders.h"
#include "host/posix/posix_files.h"
#include "host/web/memory_files.h"
#include "host/web/routed_files.h"
#include "support/temp_dir.h"

namespace {

using namespace sim;
namespace fs = std::filesystem;

// The machine's files, counting the mappings handed back to them.
class CountingPosixFiles final : public PosixFiles {
  public:
    int unmapped = 0;
    // Counts first and then forwards, so the mapping is still really released.
    void unmap(FileMapping m) override {
        ++unmapped;
        PosixFiles::unmap(m);
    }
};

class Routed : public ::testing::Test {
  protected:
    fs::path dir = dgtest::NewTempDir("dg_routed_files");
    std::string mem = (dir / "mem").string();
    std::string disk = (dir / "disk").string();
    CountingPosixFiles posix;
    MemoryFiles memory;
    // Members are initialised in the order of their declaration, so this one has to stay below
    // mem, posix and memory, from which it is built.
    RoutedFiles files{posix, memory, {mem}};

    // The machine has a folder where the memory tree is, as the page's /tmp.
    Routed() {
        fs::create_directories(disk);
        // With a real folder here, a write sent to the wrong side would succeed on the disk and be
        // caught by the checks there, rather than fail for want of a folder.
        fs::create_directories(mem);
    }
    // Only the machine's side needs removing; the memory tree goes away with its member.
    ~Routed() override { fs::remove_all(dir); }

    // Gives back the error of the open or else the result of the write, so a caller can check both
    // with one ok().
    FileResult put(const std::string &path, const std::string &bytes) {
        FileHandle h(files, files.open(path, kOpenWrite | kOpenCreate | kOpenTruncate, 0644));
        if (!h.ok()) return h.result();
        return files.write(h.get(), bytes.data(), bytes.size());
    }
    // Takes the side to read from: files goes through the routing, while memory looks at that side
    // directly. A failed open comes back as text, so a comparison prints the error number. At most
    // 64 bytes are read, enough for the short contents used here.
    std::string whole(HostFiles &f, const std::string &path) {
        FileHandle h(f, f.open(path, kOpenRead, 0));
        if (!h.ok()) return "error " + std::to_string(h.error());
        char buf[64];
        FileResult n = f.read(h.get(), buf, sizeof buf);
        return std::string(buf, static_cast<size_t>(std::max<int64_t>(n.value, 0)));
    }
    // Asks the memory side itself whether the path exists. files.inMemory, in contrast, only tells
    // which side a path belongs to, so the tests need both.
    bool inMemory(const std::string &path) { return IsFolderOrFile(memory, path); }
    static bool IsFolderOrFile(HostFiles &f, const std::string &path) {
        FileInfo i;
        return f.pathInfo(path, &i, false).ok();
    }
};

TEST_F(Routed, EachPathGoesToItsSide) {
    struct Case {
        std::string path;
        bool memory;
    };
    const Case cases[] = {
        {mem + "/a", true},
        {disk + "/a", false},
        {mem + "x/a", false},               // a name that begins as the tree's
        {mem + "/../disk/b", false},        // out of the tree by ".."
        {disk + "/../mem/b", true},         // into it
        {dir.string() + "//mem/./c", true}, // doubled slashes and "."
    };
    // Opening with kOpenCreate makes a file but not its parent folder, so the sibling folder must
    // exist before its case runs.
    fs::create_directories(mem + "x");
    for (const Case &c : cases) {
        ASSERT_TRUE(put(c.path, "bytes").ok()) << c.path;
        // The direct checks use the collapsed path, so they do not depend on how the routing
        // handles dots and slashes. For example, mem/../disk/b is looked up as disk/b.
        std::string normal = fs::path(c.path).lexically_normal().string();
        EXPECT_EQ(files.inMemory(c.path), c.memory) << c.path;
        EXPECT_EQ(inMemory(normal), c.memory) << c.path << ": in memory";
        EXPECT_EQ(fs::exists(normal), !c.memory) << c.path << ": on the machine's disk";
        EXPECT_EQ(whole(files, c.path), "bytes") << c.path;
    }
    // The file exists at this point, so the trailing slash alone causes the error.
    EXPECT_EQ(files.open(mem + "/a/", kOpenRead, 0).error, ENOTDIR) << "a file is no folder";
    std::vector<FolderEntry> entries;
    ASSERT_TRUE(files.list(mem, &entries).ok());
    EXPECT_EQ(entries.size(), 3u) << "a, b and c";
    EXPECT_TRUE(fs::is_empty(mem)) << "the machine's folder of the same name holds none";
}

// Neither name begins with the tree's absolute path, so the side can be found only after the
// current folder has been put in front.
TEST_F(Routed, ARelativePathFromTheCurrentFolder) {
    fs::path was = fs::current_path();
    fs::current_path(dir);
    FileResult a = put("mem/rel", "r"), b = put("disk/rel", "d");
    // The current folder belongs to the whole process. It is restored before the first assertion,
    // since a failing one would leave the test while still inside the folder that the destructor
    // deletes.
    fs::current_path(was);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(whole(memory, mem + "/rel"), "r");
    EXPECT_TRUE(fs::exists(disk + "/rel"));
}

TEST_F(Routed, HandlesOfBothSidesAtOnce) {
    put(mem + "/m", "memory");
    put(disk + "/d", "disk");
    FileHandle m(files, files.open(mem + "/m", kOpenRead | kOpenWrite, 0));
    FileHandle d(files, files.open(disk + "/d", kOpenRead | kOpenWrite, 0));
    ASSERT_TRUE(m.ok() && d.ok());
    // The number alone tells the sides apart: memory handles start at kFirstMemoryHandle and the
    // machine's stay below it. Later calls take only the number, so this split is what routes
    // them.
    EXPECT_GE(m.get(), RoutedFiles::kFirstMemoryHandle);
    EXPECT_LT(d.get(), RoutedFiles::kFirstMemoryHandle);
    char buf[3] = {};
    // The offsets differ so that the two reads cannot be confused: three bytes from 0 of "memory"
    // give "mem", and three from 1 of "disk" give "isk".
    EXPECT_EQ(files.readAt(m.get(), buf, 3, 0).value, 3);
    EXPECT_EQ(std::string(buf, 3), "mem");
    EXPECT_EQ(files.readAt(d.get(), buf, 3, 1).value, 3);
    EXPECT_EQ(std::string(buf, 3), "isk");
    EXPECT_EQ(files.seek(m.get(), 0, Whence::End).value, 6);
    EXPECT_TRUE(files.truncate(d.get(), 2).ok());
    FileInfo mi, di;
    files.info(m.get(), &mi);
    files.info(d.get(), &di);
    EXPECT_EQ(mi.size, 6u);
    EXPECT_EQ(di.size, 2u);
    long holder = 0;
    EXPECT_TRUE(files.lock(m.get(), &holder).ok());
    EXPECT_TRUE(files.lock(d.get(), &holder).ok());
    // release() gives up ownership, so the handle is closed once, here, and not again when the
    // wrapper goes out of scope.
    EXPECT_TRUE(files.close(m.release()).ok());
    EXPECT_TRUE(files.close(d.release()).ok());
    // The number lies in the memory range and no memory file is open any more, so the call must
    // fail there.
    EXPECT_EQ(files.close(RoutedFiles::kFirstMemoryHandle + 3).error, EBADF) << "closed";
}

// Crossing sides fails with EXDEV, as a rename between two file systems does. The renames within a
// side that follow also show that the refused ones left their sources in place.
TEST_F(Routed, RenamesKeepToOneSide) {
    put(mem + "/m", "m");
    put(disk + "/d", "d");
    EXPECT_EQ(files.rename(mem + "/m", disk + "/m").error, EXDEV);
    EXPECT_EQ(files.rename(disk + "/d", mem + "/d").error, EXDEV);
    EXPECT_TRUE(files.rename(mem + "/m", mem + "/m2").ok());
    EXPECT_TRUE(files.rename(disk + "/d", disk + "/d2").ok());
    EXPECT_EQ(whole(files, mem + "/m2"), "m");
    EXPECT_EQ(whole(files, disk + "/d2"), "d");
    EXPECT_TRUE(fs::exists(disk + "/d2"));
}

TEST_F(Routed, TemporaryNamesUnderATreeAreInMemory) {
    // The X's are replaced in the strings themselves, so after the calls file and folder hold the
    // names really created.
    std::string file = mem + "/f-XXXXXX", folder = mem + "/d-XXXXXX";
    FileResult h = files.makeTempFile(&file);
    ASSERT_TRUE(h.ok());
    EXPECT_GE(h.value, RoutedFiles::kFirstMemoryHandle);
    EXPECT_TRUE(files.write(static_cast<int>(h.value), "t", 1).ok());
    files.close(static_cast<int>(h.value));
    ASSERT_TRUE(files.makeTempFolder(&folder).ok());
    EXPECT_EQ(whole(memory, file), "t");
    EXPECT_TRUE(IsFolder(memory, folder));
    // Creates two nested levels in one call, so RemoveTree has to descend through the routed
    // listing before the folder itself can go.
    EXPECT_TRUE(MakeFolders(files, folder + "/a/b").ok());
    EXPECT_TRUE(RemoveTree(files, folder).ok());
    EXPECT_FALSE(inMemory(folder));

    std::string outside = disk + "/f-XXXXXX";
    FileResult o = files.makeTempFile(&outside);
    ASSERT_TRUE(o.ok());
    EXPECT_LT(o.value, RoutedFiles::kFirstMemoryHandle);
    files.close(static_cast<int>(o.value));
    EXPECT_TRUE(fs::exists(outside));
}

TEST_F(Routed, MappingsGoBackToTheirSide) {
    put(mem + "/m", "memory");
    put(disk + "/d", "disk");
    FileHandle m(files, files.open(mem + "/m", kOpenRead, 0));
    FileHandle d(files, files.open(disk + "/d", kOpenRead, 0));
    // The lengths are the full sizes of the two files, 6 bytes of "memory" and 4 of "disk".
    FileMapping mm = files.map(m.get(), 6), dm = files.map(d.get(), 4);
    ASSERT_TRUE(mm.data);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(mm.data), 6), "memory");
    files.unmap(mm);
    EXPECT_EQ(posix.unmapped, 0) << "a memory mapping handed to munmap";
    // The skip stands after the memory half, so that half is checked even where the machine
    // refuses to map.
    if (!dm.data) GTEST_SKIP() << "the machine's files cannot be mapped here";
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(dm.data), 4), "disk");
    files.unmap(dm);
    EXPECT_EQ(posix.unmapped, 1);
}

} // namespace
