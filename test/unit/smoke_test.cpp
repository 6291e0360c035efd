// First light: the program starts and shows its main menu.
#include "main/main_menu.h"
#include "support/sim_fixture.h"

namespace {

using dgtest::SimTest;

TEST_F(SimTest, MainMenuShowsTitleAndRows) {
    auto r = Run([] { return DgMainMenu(); });
    EXPECT_FALSE(r.value.has_value());
    EXPECT_TRUE(Shows("SIM-K51- DIAGNOSTIC"));
    EXPECT_TRUE(Shows("1.L/B TEST"));
    EXPECT_TRUE(Shows("A.Version Info"));
}

} // namespace
