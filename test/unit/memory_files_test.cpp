// The in-memory files answer as the machine's files do: each case runs on a small tree in a
// fresh temporary folder through the POSIX calls and in memory, and both give the same
// outcome. Then what only the memory files have (mappings that keep their bytes, a tree
// handed out and put back), and a time only the machine's files can carry.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/host_folders.h"
#include "host/posix/posix_files.h"
#include "host/web/memory_files.h"
#include "support/temp_dir.h"

namespace {

using namespace sim;

// Outcomes are compared as names because errno numbers differ between systems. An error outside
// the table keeps its number in the text, so a failed comparison still tells which it was.
std::string Name(int error) {
    static const std::pair<int, const char *> kNames[] = {
        {ENOENT, "ENOENT"}, {EEXIST, "EEXIST"}, {ENOTDIR, "ENOTDIR"},
        {EISDIR, "EISDIR"}, {EBADF, "EBADF"},   {EINVAL, "EINVAL"},
        {EACCES, "EACCES"}, {EBUSY, "EBUSY"},   {ENOTEMPTY, "ENOTEMPTY"}};
    for (const auto &[e, name] : kNames)
        if (e == error) return name;
    return "errno " + std::to_string(error);
}

std::string Of(FileResult r) {
    return r.ok() ? "ok" : Name(r.error);
}

// A tree of one kind of files: file ("hello"), folder/inner ("in"), empty/.
struct Place {
    // Only a reference: the owner of the files must outlive the Place, which MachineFiles and
    // InMemory ensure by declaring files before place.
    HostFiles &files;
    std::string root;

    [[nodiscard]] std::string at(const std::string &rel) const { return root + "/" + rel; }
    // Drops the error and passes on only the handle value, so it suits paths whose opening is
    // expected to succeed. Cases about a failing open call files.open themselves.
    int open(const std::string &rel, unsigned flags) {
        return static_cast<int>(files.open(at(rel), flags, 0644).value);
    }
    // Gives the contents, or the name of the error if the file cannot be opened, so one string can
    // carry either outcome into an expected value.
    std::string whole(const std::string &rel) {
        FileHandle h(files, files.open(at(rel), kOpenRead, 0));
        if (!h.ok()) return Name(h.error());
        std::string s;
        char buf[4];
        // The small buffer makes even "hello" take several reads: 4 bytes, then 1, then 0, which
        // ends the loop. A failed read ends it too, leaving what was read so far.
        for (FileResult r; (r = files.read(h.get(), buf, sizeof buf)).value > 0;)
            s.append(buf, static_cast<size_t>(r.value));
        return s;
    }
    // Replaces the whole file: it is created if missing and cut to nothing before the bytes go in.
    void write(const std::string &rel, const std::string &bytes) {
        FileHandle h(files, files.open(at(rel), kOpenWrite | kOpenCreate | kOpenTruncate, 0644));
        files.write(h.get(), bytes.data(), bytes.size());
    }
    // The folder has to be made before the file in it, since creating a file in a missing folder
    // gives ENOENT.
    void build() {
        files.makeFolder(at("folder"));
        files.makeFolder(at("empty"));
        write("file", "hello");
        write("folder/inner", "in");
    }
    // Folders get a trailing slash, and the names are sorted because a file system may list them
    // in any order. An empty rel lists the root itself.
    std::string names(const std::string &rel) {
        std::vector<FolderEntry> entries;
        FileResult r = files.list(at(rel), &entries);
        if (!r.ok()) return Name(r.error);
        std::vector<std::string> n;
        for (const FolderEntry &e : entries)
            n.push_back(e.name + (e.info.kind == FileKind::Folder ? "/" : ""));
        std::sort(n.begin(), n.end());
        std::string s;
        for (const std::string &x : n)
            s += (s.empty() ? "" : " ") + x;
        return s;
    }
};

// One scenario: run acts on a freshly built tree and packs all it saw into one string, which must
// equal expected for both kinds of files.
struct Case {
    const char *name;
    std::function<std::string(Place &)> run;
    const char *expected;
    // Not asked of the machine's files in a WebAssembly build under node: emscripten 3.1.6's
    // node file system hands utimensat's milliseconds to node as seconds.
    bool notUnderNode = false;
};

std::string ReadOnHandle(Place &p, int h) {
    char c;
    return Of(p.files.read(h, &c, 1));
}

// The cases are independent of each other, since the test builds a new tree for each, so they may
// rename, cut or remove what they like. The lambdas reach files only through the Place, which lets
// the same code run on both kinds.
const Case kCases[] = {
    {"open a missing file", [](Place &p) { return Of(p.files.open(p.at("nope"), kOpenRead, 0)); },
     "ENOENT"},
    {"create in a missing folder",
     [](Place &p) { return Of(p.files.open(p.at("nope/x"), kOpenWrite | kOpenCreate, 0644)); },
     "ENOENT"},
    {"a file as a folder on the way",
     [](Place &p) { return Of(p.files.open(p.at("file/x"), kOpenRead, 0)); }, "ENOTDIR"},
    {"a file with a trailing slash",
     [](Place &p) { return Of(p.files.open(p.at("file/"), kOpenRead, 0)); }, "ENOTDIR"},
    {"a folder opened for writing",
     [](Place &p) { return Of(p.files.open(p.at("folder"), kOpenWrite, 0)); }, "EISDIR"},
    {"a file opened as a folder",
     [](Place &p) { return Of(p.files.open(p.at("file"), kOpenRead | kOpenFolder, 0)); },
     "ENOTDIR"},
    {"a folder opened as one, then read",
     [](Place &p) { return ReadOnHandle(p, p.open("folder", kOpenRead | kOpenFolder)); }, "EISDIR"},
    {"a write on a read-only handle",
     [](Place &p) { return Of(p.files.write(p.open("file", kOpenRead), "x", 1)); }, "EBADF"},
    {"a read on a write-only handle",
     [](Place &p) { return ReadOnHandle(p, p.open("file", kOpenWrite)); }, "EBADF"},
    {"a closed handle", [](Place &p) { return Of(p.files.close(9999)); }, "EBADF"},
    {"dot-dot in a path", [](Place &p) { return p.whole("folder/../folder/./inner"); }, "in"},
    {"appended writes go to the end, wherever the handle was",
     [](Place &p) {
         int h = p.open("file", kOpenWrite | kOpenAppend);
         // Moves the handle to the start on purpose: without append the write would overwrite
         // "hello" there.
         p.files.seek(h, 0, Whence::Start);
         p.files.write(h, " world", 6);
         p.files.close(h);
         return p.whole("file");
     },
     "hello world"},
    {"a write past the end fills with zeros",
     [](Place &p) {
         int h = p.open("file", kOpenWrite);
         // "hello" ends at 5 and the write lands at 7, so bytes 5 and 6 are the gap that must read
         // as zeros.
         p.files.seek(h, 7, Whence::Start);
         p.files.write(h, "x", 1);
         p.files.close(h);
         std::string s = p.whole("file");
         // Zero bytes become the digit 0, because expected is a C string and would end at the
         // first real zero.
         std::replace(s.begin(), s.end(), '\0', '0');
         return s;
     },
     "hello00x"},
    {"an open that truncates",
     [](Place &p) {
         p.files.close(p.open("file", kOpenWrite | kOpenTruncate));
         // The brackets tell an empty file from a missing result and from an error name.
         return "[" + p.whole("file") + "]";
     },
     "[]"},
    {"truncate shorter and longer",
     [](Place &p) {
         int h = p.open("file", kOpenRead | kOpenWrite);
         p.files.truncate(h, 2);
         // Read through a second handle while h is still open, so the cut must be visible at once.
         // Growing the file to 6 afterwards is checked by size only.
         std::string s = p.whole("file");
         p.files.truncate(h, 6);
         FileInfo i;
         p.files.info(h, &i);
         p.files.close(h);
         return s + " " + std::to_string(i.size);
     },
     "he 6"},
    {"seek from the end and before the start",
     [](Place &p) {
         int h = p.open("file", kOpenRead);
         // Two back from the end of five bytes is 3. From there -9 would be -6, before the start,
         // and is refused.
         std::string s = std::to_string(p.files.seek(h, -2, Whence::End).value);
         return s + " " + Of(p.files.seek(h, -9, Whence::Current));
     },
     "3 EINVAL"},
    {"a read at an offset past the end",
     [](Place &p) {
         char buf[4];
         // Asks for 4 bytes at offset 10 of a five-byte file: the end of the file is a count of 0,
         // not an error.
         return std::to_string(p.files.readAt(p.open("file", kOpenRead), buf, 4, 10).value);
     },
     "0"},
    {"a rename over a file",
     [](Place &p) {
         std::string r = Of(p.files.rename(p.at("file"), p.at("folder/inner")));
         // The target now has the source's bytes, and the old name is gone, which whole reports as
         // ENOENT.
         return r + " " + p.whole("folder/inner") + " " + p.whole("file");
     },
     "ok hello ENOENT"},
    {"a rename of a file over a folder",
     [](Place &p) { return Of(p.files.rename(p.at("file"), p.at("empty"))); }, "EISDIR"},
    {"a rename of a folder over a file",
     [](Place &p) { return Of(p.files.rename(p.at("empty"), p.at("file"))); }, "ENOTDIR"},
    {"a rename of a folder over one that holds files",
     [](Place &p) { return Of(p.files.rename(p.at("empty"), p.at("folder"))); }, "ENOTEMPTY"},
    {"a rename of a folder over an empty one",
     [](Place &p) {
         // The empty folder is replaced, not filled with a subfolder: "inner" ends up directly
         // inside "empty", and "folder" disappears from the root.
         std::string r = Of(p.files.rename(p.at("folder"), p.at("empty")));
         return r + " " + p.names("") + " " + p.names("empty");
     },
     "ok empty/ file inner"},
    {"a rename of a folder into itself",
     [](Place &p) { return Of(p.files.rename(p.at("folder"), p.at("folder/sub"))); }, "EINVAL"},
    {"a rename of what is not there",
     [](Place &p) { return Of(p.files.rename(p.at("nope"), p.at("x"))); }, "ENOENT"},
    {"a rename onto itself",
     [](Place &p) { return Of(p.files.rename(p.at("file"), p.at("file"))); }, "ok"},
    {"remove a folder, a missing file",
     [](Place &p) {
         return Of(p.files.remove(p.at("folder"))) + " " + Of(p.files.remove(p.at("nope")));
     },
     "EISDIR ENOENT"},
    {"an open file outlives its removal",
     [](Place &p) {
         int h = p.open("file", kOpenRead);
         // Removal takes away the name only; the open handle still reaches the bytes. The buffer
         // is zeroed and longer than the five bytes read, so it ends as a C string.
         p.files.remove(p.at("file"));
         char buf[8] = {};
         p.files.read(h, buf, 5);
         return std::string(buf) + " " + p.names("");
     },
     "hello empty/ folder/"},
    {"listings",
     [](Place &p) { return p.names("") + " | " + p.names("file") + " | " + p.names("nope"); },
     "empty/ file folder/ | ENOTDIR | ENOENT"},
    {"the kind and size of a path, and of none",
     [](Place &p) {
         FileInfo f, d, m;
         p.files.pathInfo(p.at("file"), &f, true);
         p.files.pathInfo(p.at("folder"), &d, true);
         // A missing path returns ENOENT and still fills in the info, with the kind Missing. The
         // three flags in "111" are regular file, folder and missing.
         std::string r = Of(p.files.pathInfo(p.at("nope"), &m, true));
         return std::to_string(f.size) + " " + std::to_string(f.kind == FileKind::Regular) +
                std::to_string(d.kind == FileKind::Folder) +
                std::to_string(m.kind == FileKind::Missing) + " " + r;
     },
     "5 111 ENOENT"},
    {"times set on a path",
     [](Place &p) {
         // Has digits down to the single nanosecond, so a time rounded to microseconds or seconds
         // on the way would show.
         std::string r = Of(p.files.setTimes(p.at("file"), 1234567890123456789));
         FileInfo i;
         p.files.pathInfo(p.at("file"), &i, false);
         return r + " " + std::to_string(i.mtimeNs) + " " + Of(p.files.setTimes(p.at("n"), 1));
     },
     "ok 1234567890123456789 ENOENT", true},
    {"access",
     [](Place &p) {
         return Of(p.files.access(p.at("file"), kMayRead)) + " " +
                Of(p.files.access(p.at("nope"), 0));
     },
     "ok ENOENT"},
    {"a temporary file and folder",
     [](Place &p) {
         // The calls replace the X's in the string itself, so afterwards file and folder hold the
         // names really made.
         std::string file = p.at("empty/f-XXXXXX"), folder = p.at("empty/d-XXXXXX");
         FileResult h = p.files.makeTempFile(&file);
         p.files.write(static_cast<int>(h.value), "t", 1);
         p.files.makeTempFolder(&folder);
         std::string other = p.at("empty/f-XXXXXX");
         p.files.makeTempFile(&other);
         std::vector<FolderEntry> entries;
         p.files.list(p.at("empty"), &entries);
         // Three entries are the two files and the folder. Cutting the root and its slash turns a
         // full path back into the relative one that whole and names take. The new folder lists as
         // nothing, hence the blank at the end of the expected text.
         return std::to_string(entries.size()) + " " + p.whole(file.substr(p.root.size() + 1)) +
                " " + std::to_string(file != other) + " " +
                p.names(folder.substr(p.root.size() + 1));
     },
     "3 t 1 "},
    {"temporary names that cannot be",
     [](Place &p) {
         // The first has a good pattern in a folder that does not exist; the second has a good
         // folder but no X's to replace.
         std::string missing = p.at("nope/f-XXXXXX"), plain = p.at("empty/f");
         return Of(p.files.makeTempFile(&missing)) + " " + Of(p.files.makeTempFolder(&plain));
     },
     "ENOENT EINVAL"},
    {"a lock",
     [](Place &p) {
         long holder = 0;
         return Of(p.files.lock(p.open("file", kOpenRead | kOpenWrite), &holder));
     },
     "ok"},
    {"folders made and removed",
     [](Place &p) {
         std::string r;
         // A braced list is evaluated from left to right, so the calls happen in the order written
         // and the results line up with expected. Only the last two change the tree: "empty" goes
         // and "new" comes.
         for (FileResult f :
              {p.files.makeFolder(p.at("file")), p.files.makeFolder(p.at("nope/x")),
               p.files.removeFolder(p.at("folder")), p.files.removeFolder(p.at("file")),
               p.files.removeFolder(p.at("empty")), p.files.makeFolder(p.at("new"))})
             r += Of(f) + " ";
         return r + p.names("");
     },
     "EEXIST ENOENT ENOTEMPTY ENOTDIR ok ok file folder/ new/"},
    {"folders made with those on their way",
     [](Place &p) {
         std::string r;
         // Unlike makeFolder, a folder already there counts as ok. A regular file is EEXIST,
         // whether it is the path itself or lies on the way to it.
         for (FileResult f :
              {MakeFolders(p.files, p.at("a/b/c")), MakeFolders(p.files, p.at("a")),
               MakeFolders(p.files, p.at("file/x")), MakeFolders(p.files, p.at("file"))})
             r += Of(f) + " ";
         return r + p.names("a/b") + " " + std::to_string(IsFolder(p.files, p.at("a/b/c")));
     },
     "ok ok EEXIST EEXIST c/ 1"},
    {"trees removed",
     [](Place &p) {
         std::string r;
         // Removing a single file or a path that does not exist is ok as well, so a caller need
         // not look first.
         for (FileResult f :
              {RemoveTree(p.files, p.at("folder")), RemoveTree(p.files, p.at("file")),
               RemoveTree(p.files, p.at("nope")), RemoveTree(p.files, p.at("empty"))})
             r += Of(f) + " ";
         return r + "[" + p.names("") + "]";
     },
     "ok ok ok ok []"},
};

// Puts a plain POSIX return code into the form that Of prints. errno is read here, so no other
// call should come between the one that failed and this.
FileResult Posix(int rc) {
    return rc == 0 ? FileResult{0, 0} : FileResult{-1, errno};
}

class MachineFiles {
  public:
    PosixFiles files;
    std::filesystem::path dir = dgtest::NewTempDir("dg_memory_files");
    // Needs files and dir, so it must stay declared after both: members are initialised in order
    // of declaration.
    Place place{files, dir.string()};
    ~MachineFiles() { std::filesystem::remove_all(dir); }
};

class InMemory {
  public:
    MemoryFiles files;
    // Refers to files in this same object, so a copy of InMemory would still work on the
    // original's files.
    Place place{files, "/tmp/t"};
    InMemory() {
        // The memory files start without these folders, and a folder cannot be made before its
        // parent.
        files.makeFolder("/tmp");
        files.makeFolder("/tmp/t");
    }
};

TEST(MemoryFiles, AnswerAsTheMachinesFiles) {
    for (const Case &c : kCases) {
        // Both are made anew for each case, so nothing a case leaves behind reaches the next one.
        MachineFiles machine;
        InMemory memory;
        machine.place.build();
        memory.place.build();
#ifdef __EMSCRIPTEN__
        // Governs only the one expectation after the #endif; the in-memory check below runs in
        // every build.
        if (!c.notUnderNode)
#endif
            EXPECT_EQ(c.run(machine.place), c.expected) << "the machine's files: " << c.name;
        // Both kinds are held against the written outcome, not against each other, so a mistake
        // they share still fails.
        EXPECT_EQ(c.run(memory.place), c.expected) << "in memory: " << c.name;
    }
}

// A tree with a link to a folder outside it goes without what the link points at.
TEST(MachineFiles, ATreeRemovedLeavesWhatItsLinksPointAt) {
    MachineFiles machine;
    machine.place.build();
    Place &p = machine.place;
    ASSERT_EQ(Of(Posix(::symlink(p.at("folder").c_str(), p.at("empty/link").c_str()))), "ok");
    // IsLinkPath looks at the link itself, while IsFolder follows it and sees the folder behind. A
    // link to a folder therefore answers yes to both, and code that walks a tree has to ask about
    // the link first.
    EXPECT_TRUE(IsLinkPath(p.files, p.at("empty/link")));
    EXPECT_FALSE(IsLinkPath(p.files, p.at("folder")));
    EXPECT_TRUE(IsFolder(p.files, p.at("empty/link")));
    EXPECT_EQ(Of(RemoveTree(p.files, p.at("empty"))), "ok");
    EXPECT_EQ(p.names(""), "file folder/");
    // Had the removal gone through the link, this file would be gone.
    EXPECT_EQ(p.whole("folder/inner"), "in");
}

// A file dated after 2262 (beyond int64 nanoseconds) is told as late as can be, in its
// status and in its folder's listing: a file of the temporary folder dated so (in year 2446,
// by a program that gave milliseconds for seconds) stopped every run that listed it.
TEST(MachineFiles, AFileFarInTheFuture) {
    MachineFiles machine;
    std::string path = machine.place.at("late");
    machine.place.write("late", "x");
    const int64_t late = 15032385535; // seconds: year 2446
    struct timespec times[2] = {};
    // Comes before the cast below, which could not keep the value in 32 bits.
    if (sizeof(time_t) < sizeof late) GTEST_SKIP() << "a time_t of 32 bits";
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(late);
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        GTEST_SKIP() << "this file system keeps no such time";
    FileInfo i;
    ASSERT_TRUE(machine.files.pathInfo(path, &i, true).ok());
    // In nanoseconds the date is about 1.5e19, above the int64 limit of about 9.2e18. The result
    // must stop at the limit, not wrap round to some other time.
    EXPECT_EQ(i.mtimeNs, INT64_MAX);
    std::vector<FolderEntry> entries;
    machine.files.list(machine.place.root, &entries);
    // The tree is not built in this test, so the late file is the only entry. The check also
    // guards the index below.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].info.mtimeNs, INT64_MAX);
}

// Uses the size of the mapping, since mapped bytes have no terminator. A mapping without data
// becomes "(none)", which tells a refusal from contents.
std::string Mapped(FileMapping m) {
    return m.data ? std::string(reinterpret_cast<const char *>(m.data), m.size) : "(none)";
}

// A reader's mapping keeps the bytes it was given while the file is written, cut and
// removed; the file has the new bytes.
TEST(MemoryFiles, AMappingKeepsItsBytes) {
    InMemory memory;
    Place &p = memory.place;
    p.build();
    FileHandle reader(p.files, p.files.open(p.at("file"), kOpenRead, 0));
    FileMapping m = p.files.map(reader.get(), 5);
    // A second mapping of the same file is released at once, while the first is still in use: the
    // first must not lose its bytes with it.
    FileMapping again = p.files.map(reader.get(), 3);
    p.files.unmap(again);
    // Cuts the file to one byte, shorter than the mapping. The append then brings it back to five,
    // so old and new contents differ in their bytes and not in length.
    p.write("file", "J");
    FileHandle writer(p.files, p.files.open(p.at("file"), kOpenWrite | kOpenAppend, 0));
    p.files.write(writer.get(), "ello", 4);
    EXPECT_EQ(Mapped(m), "hello");
    EXPECT_EQ(p.whole("file"), "Jello");
    p.files.remove(p.at("file"));
    EXPECT_EQ(Mapped(m), "hello");
    p.files.unmap(m);
    // The reader was opened before the removal and can still be asked for mappings. A length of 0
    // gives none, and neither does 99 on a file of five bytes.
    EXPECT_EQ(Mapped(p.files.map(reader.get(), 0)), "(none)");
    EXPECT_EQ(Mapped(p.files.map(reader.get(), 99)), "(none)") << "more than the file has";
}

// The tree handed out (for the browser's storage) and put back into another.
TEST(MemoryFiles, ATreeOutAndBack) {
    InMemory from, to;
    from.place.build();
    std::vector<MemoryEntry> entries;
    ASSERT_TRUE(from.files.contents(from.place.root, &entries).ok());
    std::vector<std::string> seen;
    for (const MemoryEntry &e : entries)
        seen.push_back(e.path +
                       (e.folder ? "/" : "=" + std::string(e.bytes.begin(), e.bytes.end())));
    // Paths are relative to the root and sorted, with a folder ahead of what it holds, so the
    // entries can be put back in the order they come.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"empty/", "file=hello", "folder/", "folder/inner=in"}));

    // The target already has a longer file of the same name. If put wrote over it without cutting
    // it first, the rest of the old text would follow "hello".
    to.place.write("file", "old and longer");
    ASSERT_TRUE(to.files.put(to.place.root, entries).ok());
    EXPECT_EQ(to.place.names(""), "empty/ file folder/");
    EXPECT_EQ(to.place.whole("file"), "hello");
    EXPECT_EQ(to.place.whole("folder/inner"), "in");

    // Paths that climb out of the root, have an empty part, are empty or contain a dot part are
    // refused.
    for (const char *bad : {"../x", "a//b", "", "./x"})
        EXPECT_EQ(Of(to.files.put(to.place.root, {{bad, false, {}}})), "EINVAL") << bad;
    // These clash with what the earlier put left behind: "file" is a regular file and cannot hold
    // x, and "folder" is a folder and cannot be replaced by a file.
    EXPECT_EQ(Of(to.files.put(to.place.root, {{"file/x", false, {}}})), "ENOTDIR");
    EXPECT_EQ(Of(to.files.put(to.place.root, {{"folder", false, {}}})), "EISDIR");
    EXPECT_EQ(Of(to.files.contents("/nope", &entries)), "ENOENT");
}

} // namespace
