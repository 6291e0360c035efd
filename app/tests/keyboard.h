// Keyboard tests: the full keyboard, the main-board keys of the model, and the reliability
// key test that passes when nobody presses a key.
#pragma once

#include <cstdint>

// One key of a layout: its box on the screen, the code it produces and its label.
struct DgKeyBox {
    int32_t x1, y1, x2, y2; // box, screen pixels, inclusive
    uint32_t dwCode;        // compared with the 16-bit code of a key entry, zero-extended
    char szLabel[32];
};

constexpr int kKeyLayoutCount = 50;
extern const DgKeyBox DgKeyLayout[kKeyLayoutCount];

// A main-board key list, chosen by a model code found in the short model name.
struct DgMbKeyList {
    const char *pszModel; // null: the default list
    const DgKeyBox *pKeys;
    uint16_t nCount;
};
const DgMbKeyList *DgMbKeyListFor(const char *shortModel);

uint8_t DgKeyIndexOf(uint16_t code); // row of DgKeyLayout, 50 when no row has the code

int32_t DgKeyboardTest(); // 1 all 50 keys pressed (or no keyboard); 0 after 6 s without a new key
int32_t DgMbKeyTest();    // 1 the model's keys pressed in order within 10 s; else 0
int32_t DgNoKeyTest();    // 1 three seconds without a type-16 key entry; 0 at the first one
