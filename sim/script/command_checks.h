// The argument checks of the script commands: each fills the command's typed fields and
// returns empty when the arguments are well formed, else what is wrong with them.
#pragma once

#include <string>

#include "script/script.h"

namespace sim {

class Registry;

namespace checks {

std::string Key(Command &c, const Registry &keys);
std::string Keys(Command &c, const Registry &keys);
std::string Row(Command &c, const Registry &keys);
std::string Tap(Command &c, const Registry &keys);
std::string Pen(Command &c, const Registry &keys);
std::string KeyEvent(Command &c, const Registry &keys);
std::string PenEvent(Command &c, const Registry &keys);
std::string Single(Command &c, const Registry &keys);
std::string None(Command &c, const Registry &keys);
std::string TextWait(Command &c, const Registry &keys);   // TEXT [SECONDS]
std::string ChangeWait(Command &c, const Registry &keys); // [SECONDS]
std::string StateWait(Command &c, const Registry &keys);  // KEY VALUE [SECONDS]
std::string Text(Command &c, const Registry &keys);       // TEXT
std::string Pixel(Command &c, const Registry &keys);
std::string State(Command &c, const Registry &keys);
std::string Screen(Command &c, const Registry &keys);
std::string Run(Command &c, const Registry &keys);
std::string File(Command &c, const Registry &keys); // screenshot, profile, include
std::string Set(Command &c, const Registry &keys);
std::string HangLimit(Command &c, const Registry &keys);

} // namespace checks

} // namespace sim
