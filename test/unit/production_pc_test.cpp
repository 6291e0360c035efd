// The production PC inside the simulator takes only the codes dglink would send.
#include <string>

#include "device.h"

#include <gtest/gtest.h>

namespace {

TEST(ProductionPc, TakesTheCodesDglinkSendsAndNoOthers) {
    const struct {
        std::string code;
        bool taken;
    } cases[] = {
        {"SN0001234567", true},
        {"A", true},
        {"0123456789ABCDEF", true},
        {"", true}, // no PC on the cable
        {"QUIT", false},
        {" SN1", false},
        {"SN1 ", false},
        {"0123456789ABCDEFG", false},
        {std::string("SN\x01"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("'" + c.code + "'");
        sim::Device d;
        std::string error = d.registry.set("usb.pc.serial", c.code);
        EXPECT_EQ(error.empty(), c.taken) << error;
        EXPECT_EQ(*d.registry.get("usb.pc.serial"), c.taken ? c.code : "");
        EXPECT_EQ(d.pcLink.port != nullptr, c.taken && !c.code.empty());
    }
}

} // namespace
