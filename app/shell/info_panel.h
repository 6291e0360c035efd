// The system-information panel under a menu's title (versions, image size, boot version,
// adapter or battery, NAND summary), the serial-number line at its bottom, and the main
// menu's screen with the stored settings name in row 3.
#pragma once

#include "shell/menu.h"

void DgMenuDrawInfo(DgMenu *m);               // nothing when nInfoLines is 0
void DgMenuDrawSerial(DgMenu *m, int bottom); // under the line at y = bottom
void DgMainMenuDraw(DgMenu *m);               // the main menu's pfnDrawScreen
