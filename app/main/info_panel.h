// The main menu's screen: the menu with the stored settings name in row 3.
#pragma once

#include "shell/menu.h"
#include "shell/panel.h"

void DgMainMenuDraw(DgMenu *m); // the main menu's pfnDrawScreen
