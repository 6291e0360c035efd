// The host-services layer (core/host.h): a host put in place of the native one answers what
// the models ask of the machine (here the mtools commands of card images), and the native
// host runs a real process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/host.h"
#include "models/card_image.h"
#include "support/forwarding_host.h"
#include "support/host_only.h"

namespace {

class RecordingHost : public dgtest::ForwardingHost {
  public:
    sim::ProcessResult answer;
    std::vector<std::vector<std::string>> runs;
    std::vector<std::string> set, unset;

    sim::ProcessResult runProcess(const std::vector<std::string> &argv,
                                  const std::vector<std::string> &s,
                                  const std::vector<std::string> &u) override {
        runs.push_back(argv);
        set = s;
        unset = u;
        return answer;
    }
};

struct HostInPlace {
    explicit HostInPlace(sim::Host *h) { sim::SetHost(h); }
    ~HostInPlace() { sim::SetHost(nullptr); }
};

std::string AnImageFile() {
    std::string path = (std::filesystem::temp_directory_path() / "host_test_card.img").string();
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::fputs("not a FAT image", f);
    std::fclose(f);
    return path;
}

TEST(Host, CardImagesAskTheHostToRunMtools) {
    RecordingHost host;
    HostInPlace in(&host);
    std::string image = AnImageFile();
    host.answer.status = 0;
    EXPECT_EQ(sim::CheckCardImage(image), "");
    ASSERT_EQ(host.runs.size(), 1u);
    EXPECT_EQ(host.runs[0].front(), "mdir");
    EXPECT_NE(std::find(host.runs[0].begin(), host.runs[0].end(), image), host.runs[0].end());
    EXPECT_EQ(host.set, (std::vector<std::string>{"MTOOLS_SKIP_CHECK=1", "LC_ALL=C.UTF-8"}));
    EXPECT_EQ(host.unset, (std::vector<std::string>{"MTOOLS", "LC_ALL="}));

    host.answer = {1, 0, "init: not a FAT disk"};
    EXPECT_EQ(sim::CheckCardImage(image),
              image + " is not a FAT image mtools can read: init: not a FAT disk");
    host.answer = {-1, 2, "mdir: No such file or directory"};
    EXPECT_NE(sim::CheckCardImage(image).find("(install the Debian package mtools"),
              std::string::npos);
    std::filesystem::remove(image);
}

TEST(Host, TheNativeHostRunsAProcessWithItsEnvironment) {
    DG_HOST_ONLY("processes");
    sim::ProcessResult r = sim::NativeHost().runProcess(
        {"sh", "-c", "echo \"$DG_HOST_TEST\"; exit 3"}, {"DG_HOST_TEST=set"}, {"DG_HOST"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.output, "set");
    // A program that is not there fails to start; under qemu-arm the start succeeds and the
    // child exits 127, as a shell says "not found".
    r = sim::NativeHost().runProcess({"dg-no-such-program"}, {}, {});
    EXPECT_TRUE((r.status == -1 && r.spawnError != 0) || r.status == 127)
        << r.status << " " << r.spawnError;
}

} // namespace
