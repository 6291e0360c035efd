// Faults are declared once (sim/faults.h): every fault key of the device is a declared fault,
// every declared fault is a key, and a fault's check records that it took effect.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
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

// The docs' fault table shows each fault's values as declared: every number and "none" the
// line names is taken by the key, and a flag ("0, 1") takes nothing else.
TEST(Faults, EachFaultsKeyTakesTheValuesItsDeclarationNames) {
    sim::Device d;
    const std::regex literal("^(-?[0-9]+|none)$");
    for (const sim::Fault *f : sim::DeclaredFaults()) {
        std::string initial = d.registry.get(f->key).value_or("");
        std::string values = std::regex_replace(f->values, std::regex(",? or "), ", ");
        std::stringstream words(values);
        for (std::string v; std::getline(words, v, ',');) {
            v.erase(0, v.find_first_not_of(' '));
            if (!std::regex_match(v, literal)) continue;
            EXPECT_EQ(d.registry.set(f->key, v), "") << f->key << " = " << v;
        }
        if (std::string(f->values) == "0, 1") {
            EXPECT_NE(d.registry.set(f->key, "2"), "") << f->key << " takes 2";
        }
        EXPECT_EQ(d.registry.set(f->key, initial), "") << f->key;
    }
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
