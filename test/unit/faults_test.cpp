// Faults are declared once (sim/faults.h): every fault key of the device is a declared fault,
// every declared fault is a key, and a fault's check records that it took effect.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/registry.h"
#include "device.h"
#include "faults.h"

namespace {

TEST(Faults, TheDevicesFaultKeysAreTheDeclaredFaults) {
    sim::Device d;
    std::set<std::string> keys, declared;
    for (const std::string &k : d.registry.names())
        if (k.rfind("fault.", 0) == 0) keys.insert(k);
    for (const sim::Fault *f : sim::DeclaredFaults()) {
        EXPECT_TRUE(declared.insert(f->key).second) << f->key << " is declared twice";
        EXPECT_NE(std::string(f->doc), "") << f->key;
        EXPECT_NE(std::string(f->where), "") << f->key;
    }
    EXPECT_EQ(keys, declared);
    EXPECT_EQ(sim::FindFault("fault.led_open"), &sim::kFaultLedOpen);
    EXPECT_EQ(sim::FindFault("fault.none"), nullptr);
}

TEST(Faults, TheCheckRecordsOnlyWhatTookEffect) {
    uint64_t before = sim::FaultsFired(sim::kFaultBackOpen.key);
    EXPECT_FALSE(sim::kFaultBackOpen.fires(false));
    EXPECT_EQ(sim::FaultsFired(sim::kFaultBackOpen.key), before);
    EXPECT_TRUE(sim::kFaultBackOpen.fires(true));
    EXPECT_EQ(sim::FaultsFired(sim::kFaultBackOpen.key), before + 1);
}

TEST(Faults, AFlagFaultTakesItsLineAsTheKeysMessage) {
    sim::Device d;
    std::string e = d.registry.set(sim::kFaultPnlRead.key, "maybe");
    EXPECT_NE(e.find(sim::kFaultPnlRead.doc), std::string::npos) << e;
}

} // namespace
