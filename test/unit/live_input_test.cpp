// Lines typed into a live run: every line that has arrived is there at once, however the
// writer grouped them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/live.h"
#include "support/host_only.h"

namespace {

struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(fd), 0); }
    ~Pipe() {
        for (int f : fd)
            if (f >= 0) close(f);
    }
    void write(const std::string &text) {
        ASSERT_EQ(::write(fd[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void closeWriter() {
        close(fd[1]);
        fd[1] = -1;
    }
};

// Everything ready now, until the first "no line".
std::vector<std::string> ReadyLines(sim::LineReader &r, bool *eof) {
    std::vector<std::string> lines;
    std::string line;
    while (r.next(&line, eof))
        lines.push_back(line);
    return lines;
}

// Two lines written together used to leave the second in a stream buffer until more input came.
TEST(LiveInput, LinesThatArriveTogetherAreAllReady) {
    Pipe p;
    sim::LineReader r(p.fd[0]);
    bool eof = false;
    p.write("set adapter 0\nexpect-state adapter 0\nke");
    EXPECT_EQ(ReadyLines(r, &eof),
              (std::vector<std::string>{"set adapter 0", "expect-state adapter 0"}));
    EXPECT_FALSE(eof);
    p.write("y Y\n");
    EXPECT_EQ(ReadyLines(r, &eof), std::vector<std::string>{"key Y"});
    EXPECT_FALSE(eof);
}

TEST(LiveInput, TheLastLineNeedsNoNewlineAndTheEndIsSeen) {
    DG_HOST_ONLY("pipes that can be polled");
    Pipe p;
    sim::LineReader r(p.fd[0]);
    bool eof = false;
    p.write("key Y\nquit");
    p.closeWriter();
    EXPECT_EQ(ReadyLines(r, &eof), (std::vector<std::string>{"key Y", "quit"}));
    EXPECT_TRUE(eof);
}

} // namespace
