// A read-only file read through its mapping reads as the file does: in pieces, after
// seeks, past the bytes the file had when it was mapped, and when it is empty.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "models/mapped_file.h"
#include "support/temp_dir.h"

namespace {

class MappedFile : public ::testing::Test {
  protected:
    std::filesystem::path dir = dgtest::NewTempDir("dg_mapped");
    std::filesystem::path path = dir / "file";
    int fd = -1;
    void Write(const std::string &bytes, const char *mode = "wb") {
        std::FILE *f = std::fopen(path.c_str(), mode);
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    void Open() { fd = ::open(path.c_str(), O_RDONLY); }
    void TearDown() override {
        if (fd >= 0) ::close(fd);
        std::filesystem::remove_all(dir);
    }
    static std::string Read(sim::MappedReader &r, size_t n) {
        std::string out(n, '\0');
        out.resize(r.read(out.data(), n));
        return out;
    }
};

TEST_F(MappedFile, ReadsInPiecesAndAfterSeeks) {
    Write("0123456789");
    Open();
    sim::MappedReader r(fd);
    EXPECT_EQ(Read(r, 4), "0123");
    EXPECT_EQ(Read(r, 4), "4567");
    EXPECT_EQ(Read(r, 4), "89"); // short at the end
    EXPECT_EQ(Read(r, 4), "");
    EXPECT_TRUE(r.seek(-3, SEEK_END));
    EXPECT_EQ(Read(r, 2), "78");
    EXPECT_TRUE(r.seek(-5, SEEK_CUR));
    EXPECT_EQ(Read(r, 1), "4");
    EXPECT_FALSE(r.seek(-1, SEEK_SET)); // before the start: refused, nothing moves
    EXPECT_EQ(Read(r, 1), "5");
    EXPECT_TRUE(r.seek(20, SEEK_SET)); // past the end: reads nothing
    EXPECT_EQ(Read(r, 1), "");
}

TEST_F(MappedFile, BytesAddedAfterTheMappingAreRead) {
    Write("abc");
    Open();
    sim::MappedReader r(fd);
    Write("defg", "ab");
    EXPECT_EQ(Read(r, 5), "abcde");
    EXPECT_EQ(Read(r, 5), "fg");
}

TEST_F(MappedFile, AnEmptyFileReadsFromTheFile) {
    Write("");
    Open();
    sim::MappedReader r(fd);
    EXPECT_EQ(Read(r, 4), "");
    Write("xy", "ab");
    EXPECT_EQ(Read(r, 4), "xy");
}

} // namespace
