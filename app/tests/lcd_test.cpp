// LCD and backlight tests, and the LCD frame-rate start-up. The operator steps through the
// screens with any key or tap and judges them; nothing here decides pass or fail.
#include "tests/lcd_test.h"

#include "platform/ioctl.h"
#include "platform/krnllib.h"
#include "platform/sdklib.h"
#include "shell/input.h"

namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;

constexpr uint16_t kSysVarBackLight = 6;
constexpr uint16_t kSysVarSet = 2;
constexpr uint16_t kSysVarRead = 0xFFFF;

constexpr uint32_t kFullColors[] = {kRed, kBlue, kGreen, kBlack, kWhite};
constexpr uint32_t kRampChannels[] = {kRed, kBlue, kGreen};
constexpr uint32_t kBandColors[16] = {0x800080, 0xFF0080, 0xFF0000, 0xFF8000, 0xFFC000, 0xFFC080,
                                      0xFFFF00, 0xC0FF00, 0x80FF00, 0x00FF00, 0x00FF80, 0x00FFC0,
                                      0x00FFFF, 0x00C0FF, 0x0080FF, 0x0000FF};
// The backlight test's screens: 0xFF shifted by 8 i, the last one its complement (white).
constexpr uint32_t kBackLightScreens[] = {kBlue, kGreen, kRed, kWhite};

const char *const kLevelNames[] = {"CLOSE", "LOW", "MIDDLE", "HIGH"};
// Padded to 7 characters so that each name covers the one written before it.
const char *const kLevelNamesPadded[] = {"CLOSE  ", "LOW    ", "MIDDLE ", "HIGH   "};
constexpr uint16_t kLevelCount = 4;

struct Screen {
    int nMaxX, nMaxY;
};

Screen Size() {
    return Screen{GetMaxScrX(), GetMaxScrY()};
}

int16_t S16(int v) {
    return static_cast<int16_t>(v);
}

void Line(int x0, int y0, int x1, int y1) {
    DrawLine(S16(x0), S16(y0), S16(x1), S16(y1), 0);
}
void Fill(int x0, int y0, int x1, int y1) {
    FillRect(S16(x0), S16(y0), S16(x1), S16(y1), 0);
}

void Write(int x, int y, const char *text, int width, uint16_t align) {
    WriteAlignString(S16(x), S16(y), text, S16(width), align, DgTextColor());
}

DgHandle OpenBackLight() {
    DgHandle h =
        CreateFile(kDevBackLight, kDevAccessReadWrite, 0, nullptr, kDevOpenExisting, 0, nullptr);
    return h == nullptr || h == InvalidHandle() ? nullptr : h;
}

// Even rows (or columns) white on black, then every row (column) alternating black/white.
void LinePair(const Screen &s, bool bColumns) {
    int nLast = bColumns ? s.nMaxX : s.nMaxY;
    for (int a = 0; 2 * a < nLast + 1; ++a) {
        if (bColumns)
            Line(2 * a, 0, 2 * a, s.nMaxY);
        else
            Line(0, 2 * a, s.nMaxX, 2 * a);
    }
    DgWaitKey();
    for (int i = 0; i <= nLast; ++i) {
        rgbSetColor(i % 2 == 0 ? kBlack : kWhite);
        if (bColumns)
            Line(i, 0, i, s.nMaxY);
        else
            Line(0, i, s.nMaxX, i);
    }
    DgWaitKey();
}

void GreyRamp(const Screen &s) {
    for (int y = 0; y <= s.nMaxY; ++y) {
        uint32_t g = static_cast<uint32_t>(((s.nMaxY + 1 - y) * 255) / (s.nMaxY + 1)) & 0xFF;
        rgbSetColor(g * 0x010101);
        Line(0, y, s.nMaxX + 1, y);
    }
    DgWaitKey();
}

void ColorBands(const Screen &s) {
    int w = s.nMaxX + 1;
    for (int p = 0; p < 16; ++p) {
        rgbSetColor(kBandColors[15 - p]);
        Fill((w * p) / 16, 0, ((p + 1) * w) / 16, s.nMaxY + 1);
    }
    DgWaitKey();
}

} // namespace

void DgSetBackLight(uint16_t wLevel) {
    DgHandle h = OpenBackLight();
    if (!h) return;
    uint16_t level = wLevel;
    uint32_t returned = 0;
    DeviceIoControl(h, kIoctlBackSetLevel, &level, sizeof level, nullptr, 0, &returned, nullptr);
    CloseHandle(h);
}

uint16_t DgGetBackLight() {
    DgHandle h = OpenBackLight();
    if (!h) return 0;
    uint32_t level = 0;
    uint32_t returned = 0;
    DeviceIoControl(h, kIoctlBackGetLevel, nullptr, 0, &level, sizeof level, &returned, nullptr);
    CloseHandle(h);
    return static_cast<uint16_t>(level & 0xFFFF);
}

uint16_t DgBackLightSetting(uint16_t wValue) {
    if (wValue == kSysVarRead) return SetSystemVariable(kSysVarBackLight, kSysVarRead, 0);
    return SetSystemVariable(kSysVarBackLight, kSysVarSet, wValue);
}

void DgLcdLinePatterns() {
    Screen s = Size();
    rgbSetColor(kBlack);
    ClearScreen(1);
    rgbSetColor(kWhite);
    LinePair(s, false);
    rgbSetColor(kBlack);
    Fill(0, 0, s.nMaxX, s.nMaxY);
    rgbSetColor(kWhite);
    LinePair(s, true);
}

void DgLcdColorRamps() {
    Screen s = Size();
    uint32_t kept = rgbGetColor();
    for (uint32_t w : kRampChannels) {
        for (int y = 0; y <= s.nMaxY; ++y) {
            int64_t v = (static_cast<int64_t>(s.nMaxY + 1 - y) * w) / (s.nMaxY + 1);
            rgbSetColor(static_cast<uint32_t>(v) & w);
            Line(0, y, s.nMaxX + 1, y);
        }
        DgWaitKey();
    }
    rgbSetColor(kept);
}

int32_t DgLcdColorBars() {
    Screen s = Size();
    int third = (s.nMaxX + 1) / 3;
    uint32_t keptFg = rgbSetColor(kRed);
    Fill(0, 0, third, s.nMaxY + 1);
    rgbSetColor(kGreen);
    Fill(third, 0, 2 * (s.nMaxX + 1) / 3, s.nMaxY + 1);
    rgbSetColor(kBlue);
    Fill(2 * (s.nMaxX + 1) / 3, 0, s.nMaxX + 1, s.nMaxY + 1);
    rgbSetColor(keptFg);
    Line(third, 0, third, s.nMaxY + 1);
    Line(2 * (s.nMaxX + 1) / 3, 0, 2 * (s.nMaxX + 1) / 3, s.nMaxY + 1);
    DrawRect(0, 0, S16(s.nMaxX), S16(s.nMaxY), 0);
    uint32_t keptBk = rgbSetBkColor(kGreen);
    rgbSetColor(kBlack);
    uint16_t savedLevel = DgGetBackLight();
    uint16_t savedSetting = DgBackLightSetting(kSysVarRead);
    for (uint16_t i = 0; i < kLevelCount; ++i) {
        rgbSetColor(kGreen);
        Fill(third + 2, (s.nMaxY + 1) / 2, third * 2 - 2, s.nMaxY - 1);
        rgbSetColor(kBlack);
        Write((s.nMaxX + 1) / 2, (s.nMaxY + 1) / 2 - 20, "BACK LIGHT", third, 2);
        Write((s.nMaxX + 1) / 2, (s.nMaxY + 1) / 2 + 20, kLevelNames[i], third, 2);
        DgBackLightSetting(i);
        DgSetBackLight(i);
        DgWaitKey();
    }
    DgBackLightSetting(savedSetting);
    DgSetBackLight(savedLevel);
    rgbSetColor(keptFg);
    rgbSetBkColor(keptBk);
    return 1;
}

void DgMainLcdTest() {
    ClearScreen(0);
    DgWaitKey();
    uint32_t kept = rgbSetColor(kBlack);
    ClearScreen(1);
    rgbSetColor(kept);
    DgWaitKey();
    DgLcdLinePatterns();
    DgLcdColorRamps();
    DgLcdColorBars();
    rgbSetColor(kept);
}

int32_t DgLcdPatternTest() {
    Screen s = Size();
    uint32_t kept = rgbGetColor();
    for (uint32_t c : kFullColors) {
        rgbSetColor(c);
        ClearScreen(1);
        DgWaitKey();
    }
    ClearScreen(0);
    DgLcdColorRamps();
    GreyRamp(s);
    ColorBands(s);
    DgLcdLinePatterns();
    rgbSetColor(kept);
    return DgAskOkNg();
}

int32_t DgBackLightTest() {
    Screen s = Size();
    uint32_t kept = rgbGetColor();
    uint16_t savedLevel = DgGetBackLight();
    uint16_t savedSetting = DgBackLightSetting(kSysVarRead);
    for (uint32_t screen : kBackLightScreens) {
        rgbSetColor(screen);
        ClearScreen(1);
        for (uint16_t j = 0; j < kLevelCount; ++j) {
            DgBackLightSetting(j);
            DgSetBackLight(j);
            rgbSetColor(kBlack);
            uint32_t keptBk = rgbSetBkColor(screen);
            Write((s.nMaxX + 1) / 2 - 32, (s.nMaxY + 1) / 2 + 20, kLevelNamesPadded[j],
                  (s.nMaxX + 1) / 3, 0);
            rgbSetBkColor(keptBk);
            DgWaitKey();
        }
    }
    DgBackLightSetting(savedSetting);
    DgSetBackLight(savedLevel);
    rgbSetColor(kept);
    return 1;
}

void DgLcdFreqInit() {
    // The main menu calls this right after it read the block, so a failed read here is
    // transient: read again, and if the block still cannot be read, apply what is stored
    // rather than writing a blank image over settings that are very likely good.
    TadInfo tad;
    if (ReadTADInfo(&tad) != 0 && ReadTADInfo(&tad) != 0)
        WriteComDebugMsg("DgLcdFreqInit: factory settings unreadable, frame rate not stored\n");
    InitLCDFreq();
}
