// Start-up and main menu.
#pragma once

#include <cstdint>

extern "C" int DgEntry(int argc, char **argv);  // called by the device's loader
int DgMain(uint32_t a, uint32_t b, uint32_t c); // never returns
int DgShellInit();
int DgMainMenu();
