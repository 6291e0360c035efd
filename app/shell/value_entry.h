// Value entry: the table that turns the keyboard's digit keys (most send letter codes) into
// digits, a digit field read from key events, and the loop-count dialog.
#pragma once

#include <cstdint>

// A key whose code's low 8 bits equal cKey types cDigit.
struct DgDigitKey {
    char cDigit;
    char cKey;
};
constexpr int kDigitKeyCount = 10;
extern const DgDigitKey DgDigitKeyMap[kDigitKeyCount];

// The digit a key code types, or 0 when the key is no digit key.
char DgDigitForKey(int key);

// One field of digits typed at (x + 8 n, y) for the n-th digit.
struct DgDigitField {
    int16_t nX, nY;    // where the first digit is drawn
    int16_t nLimit;    // digits the field takes at most (at most 15)
    int16_t nLength;   // digits typed
    bool bPenAccepts;  // a grouped pen event accepts the field
    bool bFuncAccepts; // the FUNC key (0xD1) accepts as Enter does
    char szText[16];   // the digits typed, zero-filled
};

// Reads keys into the field until it is accepted (1) or cancelled (0, key 1).
int DgReadDigitField(DgDigitField *field);
// The field's digits as a decimal number (0 for no digits).
uint32_t DgDigitFieldValue(const DgDigitField *field);

// The loop count: 1 when digits were accepted (*value set), 0 on cancel or an empty accept.
int DgLoopsDialog(uint32_t *value);
