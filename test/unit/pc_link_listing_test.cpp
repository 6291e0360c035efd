// The PC link's listing of a disk: only paths the protocol can carry are sent; the others
// are left out and the trace names them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/sim_fixture.h"

namespace {

class PcLinkListing : public dgtest::SimTest {};

TEST_F(PcLinkListing, SendsOnlyPathsTheProtocolAllows) {
    const struct {
        std::string path;
        bool listed;
    } cases[] = {
        {"\\PLAIN.TXT", true},
        {"\\DIAG\\Report 1.txt", true},
        {"\\Caf\xC3\xA9 r\xC3\xA9sum\xC3\xA9.txt", false},
        {"\\DIAG\\" + std::string(58, 'L'), false}, // 64 characters
        {"\\DIAG\\" + std::string(57, 'S'), true},  // 63
    };
    for (const auto &c : cases)
        ASSERT_EQ(dev.disks.writeFile(sim::kDriveC, c.path, {'x'}), "") << c.path;
    std::vector<std::string> listed;
    for (const pclink::Entry &e : dev.pcLink.disks.list(sim::kDriveC))
        listed.push_back(e.path);
    std::string trace;
    for (const std::string &line : dev.trace)
        trace += line + "\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        bool sent = std::find(listed.begin(), listed.end(), c.path) != listed.end();
        EXPECT_EQ(sent, c.listed);
        bool named =
            trace.find("PC link: not listed: C:" + c.path.substr(0, 20)) != std::string::npos;
        if (c.path[1] == 'C') // its bytes outside ASCII are shown escaped
            named = trace.find("not listed: C:\\Caf\\xC3\\xA9 r\\xC3\\xA9sum\\xC3\\xA9.txt") !=
                    std::string::npos;
        EXPECT_EQ(named, !c.listed) << trace;
    }
}

} // namespace
