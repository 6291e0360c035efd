// The ARM cross build of the suite runs on the device's own core, an ARM926EJ-S (ARMv5TE):
// an instruction that core lacks must fail here rather than on the device.
#include <gtest/gtest.h>

#if defined(__arm__)
#include <sys/auxv.h>

#include <string>
#endif

namespace {

TEST(DeviceCore, ArmBuildRunsOnAnArmv5Core) {
#if defined(__arm__)
    const auto *platform = reinterpret_cast<const char *>(getauxval(AT_PLATFORM));
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(std::string(platform), "v5l") << "the core's architecture, as the loader reports it";
#else
    GTEST_SKIP() << "a host build";
#endif
}

} // namespace
