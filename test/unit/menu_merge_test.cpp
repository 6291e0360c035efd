// Merging a test group's table with its optional rows.
#include <string>
#include <vector>

#include "shell/menu.h"
#include "support/menu_table.h"
#include "support/sim_fixture.h"

namespace {

using dgtest::MenuTable;

// Fixture that reads a merged table back as a list of labels, so that one comparison checks both
// which rows are present and their order.
class MenuMerge : public dgtest::SimTest {
  protected:
    static std::vector<std::string> Labels(const DgMenuItem *t) {
        std::vector<std::string> v;
        // No length is passed: the walk ends at the entry with an empty label, so a table without
        // one would be read past its end.
        for (int i = 0; t[i].pszLabel[0] != '\0'; ++i)
            v.push_back(t[i].pszLabel);
        return v;
    }
};

TEST_F(MenuMerge, PresetRowMovesToTheEnd) {
    MenuTable first({"?.Key", "?.RTC", "P.PRESET"});
    MenuTable second({"?.Micro SD"});
    const DgMenuItem *m = DgMenuMergePreset(first.items(), second.items());
    ASSERT_NE(m, first.items());
    // Merging numbers nothing: the rows get their characters where they stand in the menu.
    EXPECT_EQ(Labels(m), (std::vector<std::string>{"?.Key", "?.RTC", "?.Micro SD", "P.PRESET"}));
    EXPECT_EQ(m[2].pfnTest, second.items()[0].pfnTest);
    EXPECT_EQ(m[3].pfnTest(), 1);
    // Two rows kept from the first table, one from the second and the preset row make 4, so the
    // end entry stands at index 4.
    EXPECT_EQ(m[4].pszLabel[0], '\0');
    EXPECT_EQ(m[4].pfnTest(), 1);
    DgMenu menu;
    DgMenuInit(&menu, "&G", m, kMenuSelectAll);
    EXPECT_EQ(menu.nRowCount, 4);
    EXPECT_STREQ(m[2].pszLabel, "3.Micro SD"); // the character after the group's last row
    EXPECT_EQ(DgMenuHotkeyRow(&menu, 'P'), 3);
    DgMenuFreeMerged(m, first.items());
    EXPECT_EQ(dev.registry.get("heap.blocks"), "0");
}

TEST_F(MenuMerge, PresetRowsAreFoundIgnoringCaseInBothTables) {
    // The character before the dot does not matter: x.preset and Q.PreSet are both dropped, and a
    // single P.PRESET takes their place.
    MenuTable first({"A.one", "x.preset"});
    MenuTable second({"B.two", "Q.PreSet"});
    const DgMenuItem *m = DgMenuMergePreset(first.items(), second.items());
    EXPECT_EQ(Labels(m), (std::vector<std::string>{"A.one", "B.two", "P.PRESET"}));
    DgMenuFreeMerged(m, first.items());
}

TEST_F(MenuMerge, NoPresetRowIsAddedWhenNoneWasDropped) {
    // Neither PRESET without a dot nor the longer .PRESETS counts as a preset row, so both stay
    // where they are.
    MenuTable first({"A.one", "PRESET", ".PRESETS"});
    MenuTable second({});
    const DgMenuItem *m = DgMenuMergePreset(first.items(), second.items());
    EXPECT_EQ(Labels(m), (std::vector<std::string>{"A.one", "PRESET", ".PRESETS"}));
    DgMenuFreeMerged(m, first.items());
}

TEST_F(MenuMerge, WithoutMemoryTheFirstTableIsUsedAndNotReleased) {
    MenuTable first({"?.Key", "P.PRESET"});
    MenuTable second({"?.Micro SD"});
    // With the allocation failing, the merge hands back the first table itself, without the
    // optional row. Releasing that result, or null, must free nothing.
    Set("fault.alloc", "1");
    const DgMenuItem *m = DgMenuMergePreset(first.items(), second.items());
    ASSERT_EQ(m, first.items());
    DgMenuFreeMerged(m, first.items());
    EXPECT_EQ(dev.registry.get("heap.bad_frees"), "0");
    DgMenuFreeMerged(nullptr, first.items());
}

} // namespace
