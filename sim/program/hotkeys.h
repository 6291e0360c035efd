// Hands the program's menu hotkey table to the script reader, for `row C`. Only for
// executables that link the program (dgsim, dgmenumap, the tests): the script reader itself
// does not, and this folder is the only one of the simulator that reads the program's
// headers (docs/architecture.md).
#pragma once

#include "script/script.h"
#include "shell/menu.h"

namespace sim {

inline void UseProgramHotkeys() {
    std::vector<std::pair<char, char>> rows;
    for (const DgHotkey &h : DgHotkeyTable)
        if (h.cRow != 0) rows.emplace_back(h.cRow, h.cKey);
    rows.emplace_back('P', 'P'); // the menus read P as their last row ("P.PRESET")
    SetMenuHotkeys(rows);
}

} // namespace sim
