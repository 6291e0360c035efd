// A host put in place of the native one (SetHost) serves what the models ask of the machine:
// a disk's file is read from it, its failures come back as the models report failures of
// the disk, the state folder and the sockets, and nothing goes around it to the machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/host.h"
#include "core/state_files.h"
#include "host/frame_socket.h"
#include "host/posix/posix_files.h"
#include "models/pc_link.h"
#include "platform/disk.h"
#include "support/forwarding_host.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

bool EndsWith(const std::string &s, const std::string &end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The machine's files, but for files it serves itself (by the end of their path) and the
// failures it is told to give.
class FakeFiles : public sim::PosixFiles {
  public:
    std::map<std::string, std::string> served; // path's end -> the file's bytes
    std::map<std::string, int> openFails;      // path's end -> errno of its open
    int writeFails = 0, readFails = 0;         // errno of every write or read, 0: none
    long lockHolder = 0;                       // another process holds every lock
    std::vector<std::string> opened;

    sim::FileResult open(const std::string &path, unsigned flags, uint32_t mode) override {
        opened.push_back(path);
        for (const auto &[end, error] : openFails)
            if (EndsWith(path, end)) return {-1, error};
        for (const auto &[end, bytes] : served)
            if (EndsWith(path, end)) {
                open_[next_] = Open{bytes, 0};
                return {next_++, 0};
            }
        return PosixFiles::open(path, flags, mode);
    }
    sim::FileResult close(int h) override {
        return open_.erase(h) ? sim::FileResult{0, 0} : PosixFiles::close(h);
    }
    sim::FileResult read(int h, void *buf, size_t n) override {
        if (readFails) return {-1, readFails};
        auto it = open_.find(h);
        if (it == open_.end()) return PosixFiles::read(h, buf, n);
        sim::FileResult r = readAt(h, buf, n, it->second.at);
        it->second.at += static_cast<size_t>(r.value);
        return r;
    }
    sim::FileResult readAt(int h, void *buf, size_t n, uint64_t at) override {
        auto it = open_.find(h);
        if (it == open_.end()) return PosixFiles::readAt(h, buf, n, at);
        const std::string &b = it->second.bytes;
        size_t got = at < b.size() ? std::min(n, static_cast<size_t>(b.size() - at)) : 0;
        b.copy(static_cast<char *>(buf), got, static_cast<size_t>(at));
        return {static_cast<int64_t>(got), 0};
    }
    sim::FileResult write(int h, const void *buf, size_t n) override {
        if (writeFails) return {-1, writeFails};
        return PosixFiles::write(h, buf, n);
    }
    sim::FileResult info(int h, sim::FileInfo *out) override {
        auto it = open_.find(h);
        if (it == open_.end()) return PosixFiles::info(h, out);
        *out = sim::FileInfo{};
        out->kind = sim::FileKind::Regular;
        out->size = it->second.bytes.size();
        return {0, 0};
    }
    sim::FileResult lock(int h, long *holder) override {
        if (lockHolder == 0) return PosixFiles::lock(h, holder);
        *holder = lockHolder;
        return {-1, EAGAIN};
    }
    sim::FileMapping map(int h, size_t size) override {
        return open_.count(h) ? sim::FileMapping{} : PosixFiles::map(h, size);
    }

  private:
    struct Open {
        std::string bytes;
        size_t at;
    };
    std::map<int, Open> open_;
    int next_ = 1000000; // far from the machine's descriptors
};

// A host without sockets, that counts who asked for one.
class NoSockets : public sim::HostSockets {
  public:
    int asked = 0;
    std::string unavailable() override {
        ++asked;
        return "this test's host has no sockets";
    }
    size_t maxPathLength() override { return 107; }
    sim::FileResult listen(const std::string &, bool) override { return Refused(); }
    sim::FileResult connect(const std::string &) override { return Refused(); }
    sim::FileResult accept(int, bool) override { return Refused(); }
    bool peerIsThisUser(int) override { return false; }
    sim::FileResult send(int, const void *, size_t, bool) override { return Refused(); }
    sim::FileResult receive(int, void *, size_t, bool, bool) override { return Refused(); }
    sim::FileResult poll(int, unsigned, int) override { return Refused(); }
    sim::FileResult setSendBuffer(int, int) override { return Refused(); }
    sim::FileResult close(int) override { return Refused(); }
    int used = 0; // calls past unavailable(): none should come

  private:
    sim::FileResult Refused() {
        ++used;
        return {-1, ENOTSUP};
    }
};

class FakeHost : public dgtest::ForwardingHost {
  public:
    FakeFiles fakeFiles;
    NoSockets noSockets;
    sim::ProcessResult runProcess(const std::vector<std::string> &,
                                  const std::vector<std::string> &,
                                  const std::vector<std::string> &) override {
        return {};
    }
    sim::HostFiles &files() override { return fakeFiles; }
    sim::HostSockets &sockets() override { return noSockets; }
    int standardInput() override { return 0; }
    bool inputWaiting(int) override { return true; }
    bool isTerminal(int) override { return false; }
    // Not this process's id, but that of one alive while the test runs (its parent): the
    // disks name their temporary folder by it, and another run on the machine sweeps a
    // folder whose process is gone as a killed run's.
    long processId() override { return kId; }
    static inline const long kId = ::getppid();
    bool processGone(long) override { return false; }
};

// The device first, then the fake host in place: the host goes back before the device does.
class FakeHostTest : public dgtest::SimTest {
  protected:
    FakeHostTest() { sim::SetHost(&host); }
    ~FakeHostTest() override { sim::SetHost(nullptr); }
    FakeHost host;
    fs::path RootC() { return dev.disks.root(sim::kDriveC); }
    void PutOnC(const std::string &name, const std::string &bytes) {
        std::ofstream(RootC() / name, std::ios::binary) << bytes;
    }
};

TEST_F(FakeHostTest, ADisksFileIsReadFromTheHost) {
    PutOnC("DATA.BIN", "bytes on the machine");
    host.fakeFiles.served["/DATA.BIN"] = "from the host"; // it cannot map: reads are read
    DgFile *f = _afopen("C:\\DATA.BIN", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(_filesize(f), 13);
    char buf[32] = {};
    EXPECT_EQ(_fread(buf, 1, sizeof buf, f), 13u);
    EXPECT_STREQ(buf, "from the host");
    ASSERT_EQ(__fseek(f, -4, kSeekEnd), 0);
    EXPECT_EQ(_fread(buf, 1, 4, f), 4u);
    EXPECT_EQ(std::string(buf, 4), "host");
    EXPECT_EQ(_fclose(f), 0);
    EXPECT_TRUE(EndsWith(host.fakeFiles.opened.back(), "/DATA.BIN"));

    auto whole = dev.disks.readFile(sim::kDriveC, "\\DATA.BIN");
    ASSERT_TRUE(whole);
    EXPECT_EQ(std::string(whole->begin(), whole->end()), "from the host");
}

TEST_F(FakeHostTest, TheHostsFailuresAreTheDisksFailures) {
    PutOnC("DATA.BIN", "12345");
    host.fakeFiles.openFails["/DATA.BIN"] = EIO;
    EXPECT_EQ(_afopen("C:\\DATA.BIN", "rb"), nullptr);
    EXPECT_EQ(_afopen("C:\\DATA.BIN", "ab"), nullptr);
    std::string error;
    EXPECT_FALSE(dev.disks.readFile(sim::kDriveC, "\\DATA.BIN", &error));
    EXPECT_EQ(error, "cannot read " + (RootC() / "DATA.BIN").string());
    host.fakeFiles.openFails.clear();

    host.fakeFiles.writeFails = ENOSPC;
    DgFile *f = _afopen("C:\\NEW.BIN", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(_fwrite("abc", 1, 3, f), 0u); // nothing was written, and the program is told
    EXPECT_EQ(_fclose(f), 0);
    EXPECT_EQ(dev.disks.writeFile(sim::kDriveC, "\\NEW.BIN", {1, 2}),
              "cannot write " + (RootC() / "NEW.BIN").string());
    EXPECT_EQ(dev.disks.openFiles(), 0u);
}

TEST_F(FakeHostTest, TheStateFolderReportsTheHostsFailures) {
    fs::path dir = dgtest::NewTempDir("dg_fake_host");
    std::string file = (dir / "factory.bin").string();
    struct Case {
        const char *what;
        std::function<void()> fault;
        std::function<std::string()> act;
        std::string expected;
    } cases[] = {
        {"a write that finds the disk full", [&] { host.fakeFiles.writeFails = ENOSPC; },
         [&] { return sim::WriteStateFile(file, "data"); },
         "cannot write " + file + ".tmp: " + std::strerror(ENOSPC)},
        {"an open refused", [&] { host.fakeFiles.openFails["factory.bin"] = EACCES; },
         [&] {
             std::string data, err;
             EXPECT_EQ(sim::ReadStateFile(file, &data, &err), sim::ReadResult::Failed);
             return err;
         },
         "cannot open " + file + ": " + std::strerror(EACCES)},
        {"a read that fails", [&] { host.fakeFiles.readFails = EIO; },
         [&] {
             std::string data, err;
             EXPECT_EQ(sim::ReadStateFile(file, &data, &err), sim::ReadResult::Failed);
             return err;
         },
         "cannot read " + file + ": " + std::strerror(EIO)},
        {"a lock another process holds", [&] { host.fakeFiles.lockHolder = 4321; },
         [&] {
             std::string why;
             EXPECT_LT(sim::LockStateFolder(dir.string(), &why), 0);
             return why.substr(0, why.find(" (its lock"));
         },
         "the state folder " + dir.string() + " is in use by dgsim process 4321"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        host.fakeFiles = FakeFiles{};
        ASSERT_EQ(sim::WriteStateFile(file, "data"), "");
        c.fault();
        EXPECT_EQ(c.act(), c.expected);
        EXPECT_FALSE(fs::exists(file + ".tmp")); // no half-written file is left
    }
    // The lock names this process by the host's id.
    host.fakeFiles = FakeFiles{};
    std::string why;
    int lock = sim::LockStateFolder(dir.string(), &why);
    ASSERT_GE(lock, 0) << why;
    std::string pid;
    std::ifstream(dir / "dgsim.lock") >> pid;
    EXPECT_EQ(pid, std::to_string(FakeHost::kId));
    host.fakeFiles.close(lock);
    fs::remove_all(dir);
}

TEST_F(FakeHostTest, SocketsAreAskedOfTheHost) {
    std::string path = (fs::temp_directory_path() / "dg_fake_host.sock").string();
    std::string why;
    EXPECT_EQ(sim::OpenPcPort(path, &why), nullptr);
    EXPECT_EQ(why, "this test's host has no sockets");
    EXPECT_EQ(sim::FrameListener::Listen(path, &why), nullptr);
    EXPECT_EQ(why, "this test's host has no sockets");
    EXPECT_EQ(sim::FrameSocket::Connect(path, 0, &why), nullptr);
    EXPECT_EQ(why, "this test's host has no sockets");
    EXPECT_EQ(host.noSockets.asked, 3);
    EXPECT_EQ(host.noSockets.used, 0);
    EXPECT_FALSE(fs::exists(path));
}

} // namespace
