// Value entry: digit keys, digit fields and the loop-count dialog.
#include "shell/value_entry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sdklib.h"
#include "shell/input.h"

// Reads a decimal number from key events. DgReadDigitField polls through PollField, which reduces
// each event to one action, and types or deletes digits until the field is accepted or cancelled.
// The digits live in the caller's DgDigitField, which serves both drawing and DgDigitFieldValue.
// DgLoopsDialog wraps these steps in a screen showing the old value.
const DgDigitKey DgDigitKeyMap[kDigitKeyCount] = {
    {'0', '0'}, {'1', 'Y'}, {'2', 'Z'}, {'3', '3'}, {'4', 'U'},
    {'5', 'V'}, {'6', 'W'}, {'7', 'Q'}, {'8', 'R'}, {'9', 'S'},
};

char DgDigitForKey(int key) {
    // Only the low byte is compared, so 0x159 types 1 just as 'Y' (0x59) does. The plain character
    // '1' is not in the table and gives 0.
    char c = static_cast<char>(key & 0xFF);
    for (const DgDigitKey &k : DgDigitKeyMap)
        if (k.cKey == c) return k.cDigit;
    return 0;
}

namespace {

enum class FieldAction { None, Accept, Cancel, Delete, Type };

// One poll of the queue; the last key entry of an event decides.
FieldAction PollField(const DgDigitField *f, int *typed) {
    DgEvent ev;
    std::memset(&ev, 0, sizeof ev);
    DgSleep(0);
    if (TestPendEvent(&ev) != 1 && TestKeyEvent(&ev) != 1) return FieldAction::None;
    GetEvent(&ev);
    if (ev.type == kEvPenGroup) return f->bPenAccepts ? FieldAction::Accept : FieldAction::None;
    if (ev.type != kEvKeyGroup) return FieldAction::None;
    FieldAction action = FieldAction::None;
    DgWalkKeyGroup(&ev, 0, [&](int key) {
        if (key == 1)
            action = FieldAction::Cancel;
        else if (key == 12 || key == 'B' || key == 'b')
            action = FieldAction::Delete;
        else if (key == 13 || (key == 0xD1 && f->bFuncAccepts))
            action = FieldAction::Accept;
        else {
            // Anything else lands here, including 0xD1 when bFuncAccepts is off; TypeDigit then
            // ignores codes that map to no digit.
            action = FieldAction::Type;
            *typed = key & 0xFF;
        }
        return false; // the last key of the group decides
    });
    return action;
}

void TypeDigit(DgDigitField *f, int key) {
    char digit = DgDigitForKey(key);
    if (digit == 0 || f->nLength >= f->nLimit) return;
    // Digits stand 8 pixels apart: with nX at 120, the third is drawn at 136.
    int x = f->nX + 8 * f->nLength;
    char text[2] = {digit, '\0'};
    WriteAlignString(static_cast<int16_t>(x), f->nY, text, static_cast<int16_t>(GetMaxScrX() - x),
                     0, DgTextColor());
    f->szText[f->nLength++] = digit;
}

void DeleteDigit(DgDigitField *f) {
    if (f->nLength == 0) return;
    // Zeroing the dropped character keeps szText terminated right after the remaining digits.
    f->szText[--f->nLength] = '\0';
    int x = f->nX + 8 * f->nLength;
    ClearSetArea(static_cast<int16_t>(x), f->nY, static_cast<int16_t>(x + 7),
                 static_cast<int16_t>(f->nY + 20), 0);
}

} // namespace

int DgReadDigitField(DgDigitField *f) {
    // The cap of 15 leaves the last of the 16 zeroed bytes untouched, so the text stays
    // terminated. The lowered limit is written back to the caller's field.
    if (f->nLimit > static_cast<int16_t>(sizeof f->szText - 1))
        f->nLimit = static_cast<int16_t>(sizeof f->szText - 1);
    std::memset(f->szText, 0, sizeof f->szText);
    f->nLength = 0;
    for (;;) {
        int typed = 0;
        switch (PollField(f, &typed)) {
        case FieldAction::Accept:
            return 1;
        case FieldAction::Cancel:
            return 0;
        case FieldAction::Delete:
            DeleteDigit(f);
            break;
        case FieldAction::Type:
            TypeDigit(f, typed);
            break;
        case FieldAction::None:
            break;
        }
    }
}

uint32_t DgDigitFieldValue(const DgDigitField *f) {
    // Base 10 is given outright so that leading zeros are harmless: "010" is 10, not octal 8.
    return static_cast<uint32_t>(std::strtoul(f->szText, nullptr, 10));
}

int DgLoopsDialog(uint32_t *value) {
    int maxX = GetMaxScrX(), maxY = GetMaxScrY(), h = (maxX + 1) / 2;
    uint16_t attr = DgTextColor();
    ClearScreen(0);
    DrawRect(0, 0, static_cast<int16_t>(maxX), static_cast<int16_t>(maxY), 0);
    // Must come before the field is read: with bPenAccepts set, a pen event still queued would
    // accept the empty field and end the dialog with 0.
    DgDrainInput();
    WriteAlignString(73, 40, "OLD : ", static_cast<int16_t>(maxX - 73), 0, attr);
    WriteAlignString(71, 60, "NEW : ", static_cast<int16_t>(maxX - 71), 0, attr);
    WriteAlignString(73, 20, "LOOPS (times).", static_cast<int16_t>(maxX - 73), 0, attr);
    char old[16];
    std::snprintf(old, sizeof old, "%lu", static_cast<unsigned long>(*value));
    WriteAlignString(static_cast<int16_t>(h), 40, old, static_cast<int16_t>(maxX - h), 0, attr);
    DgDigitField f{};
    f.nX = static_cast<int16_t>(h);
    f.nY = 60;
    f.nLimit = 6;
    f.bPenAccepts = true;
    f.bFuncAccepts = true;
    // The length is tested, not the value, so a typed "0" is accepted and stored, while an empty
    // field leaves *value as it was.
    if (DgReadDigitField(&f) == 0 || f.nLength == 0) return 0;
    *value = DgDigitFieldValue(&f);
    return 1;
}
