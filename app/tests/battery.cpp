// Battery and adapter tests: the voltage text, the low/high crossing within a limit, the
// adapter plugged in and pulled out, and the information screen with the raw reading.
#include "tests/battery.h"

#include <cstdio>
#include <cstring>

#include "platform/krnllib.h"
#include "platform/sdklib.h"
#include "shell/input.h"
#include "shell/timer.h"

namespace {

constexpr uint16_t kAdapterBit = 0x4;  // GetBatteryType (0): the adapter is in
constexpr uint16_t kPlainAttr = 0x100; // the adapter test's fixed text attribute
constexpr int kAdapterLimitSeconds = 6;
// Largest magnitudes whose text (point included) fits in 9 characters.
constexpr float kMaxHundredths = 99999999.0f;
constexpr float kMinHundredths = -9999999.0f;

enum : int { kSeenHigh = 0x1, kSeenLow = 0x2, kSeenIn = 0x1, kSeenOut = 0x2 };

struct DgPowerScreen {
    int16_t nMaxX, nMaxY;
    int16_t nHalf;  // h = (maxX + 1) / 2
    int16_t nThird; // t = (maxX + 1) / 3
};

DgPowerScreen DgPowerScreenStart() {
    DgPowerScreen s;
    s.nMaxX = GetMaxScrX();
    s.nMaxY = GetMaxScrY();
    s.nHalf = static_cast<int16_t>((s.nMaxX + 1) / 2);
    s.nThird = static_cast<int16_t>((s.nMaxX + 1) / 3);
    ClearScreen(0);
    DrawRect(0, 0, s.nMaxX, s.nMaxY, 0);
    return s;
}

void DgCentred(const DgPowerScreen *s, int16_t y, const char *text, uint16_t attr) {
    WriteAlignString(s->nHalf, y, text, static_cast<int16_t>(s->nMaxX + 1), 2, attr);
}

void DgLeft(int16_t x, int16_t y, const char *text, int16_t width, uint16_t attr) {
    WriteAlignString(x, y, text, width, 0, attr);
}

// The reading in hundredths of a volt: the product is formed in single precision, as the
// reading is held, and truncated. Readings beyond what the text can hold are held at its
// limits (a float beyond the integer range has no integer value).
int32_t DgHundredths(float fVolts) {
    float fProduct = fVolts * 100.0f;
    if (!(fProduct < kMaxHundredths)) return static_cast<int32_t>(kMaxHundredths);
    if (!(fProduct > kMinHundredths)) return static_cast<int32_t>(kMinHundredths);
    return static_cast<int32_t>(fProduct);
}

void DgInfoForm(const DgPowerScreen *s, int adapterIn) {
    int16_t w = static_cast<int16_t>(s->nMaxX - 4);
    uint16_t attr = DgTextColor();
    DgLeft(static_cast<int16_t>(s->nHalf - 30), 20, "A/D : ", w, attr);
    DgLeft(static_cast<int16_t>(s->nHalf - 30), 60, "VOLT : ", w, attr);
    DgLeft(10, 20, "ADAPTER", w, attr);
    DgLeft(10, 60, "BATTERY", w, attr);
    DrawRect(5, 10, w, static_cast<int16_t>(s->nMaxY - 4), 0);
    DrawLine(6, 49, static_cast<int16_t>(s->nThird - 1), 49, 0);
    DrawLine(6, 89, w, 89, 0);
    DrawLine(s->nThird, 11, s->nThird, 88, 0);
    int16_t labelRight = static_cast<int16_t>(s->nThird - 2);
    if (adapterIn)
        InverseSetArea(8, 12, labelRight, 47);
    else
        InverseSetArea(8, 47, labelRight, 87);
    WriteAlignString(s->nHalf, 100, adapterIn ? "  ADAPTER IN.....    " : "   BATTERY.    ", w, 2,
                     attr);
}

// One reading of the information screen: the A/D value and the voltage, low in the
// failure attribute.
void DgInfoReading(const DgPowerScreen *s) {
    char szVolts[16];
    char szAd[16];
    uint16_t wAd = 0;
    std::memset(szVolts, 0, sizeof szVolts);
    int16_t low = DgReadBattery(&wAd, szVolts);
    std::snprintf(szAd, sizeof szAd, "%X",
                  static_cast<unsigned>(static_cast<int>(static_cast<int16_t>(wAd))));
    int16_t x = static_cast<int16_t>(s->nHalf + 30);
    int16_t w = static_cast<int16_t>(s->nMaxX - s->nHalf - 30);
    int16_t right = static_cast<int16_t>(s->nMaxX - 9);
    ClearSetArea(x, 20, right, 40, 0);
    DgLeft(x, 20, szAd, w, DgTextColor());
    ClearSetArea(x, 60, right, 80, 0);
    DgLeft(x, 60, szVolts, w, low ? DgTextColor() | kTextFailure : DgTextColor());
    Delay(40);
}

} // namespace

void DgFormatVolts(int32_t nHundredths, char *szVolts) {
    // At least two digits, so that the point always has digits after it (5 is ".05").
    char szDigits[16];
    int len = std::snprintf(szDigits, sizeof szDigits, "%02ld", static_cast<long>(nHundredths));
    if (len < 2 || len > kVoltTextSize - 2)
        len = 0; // the point makes one more: cannot happen for the held range
    szDigits[len] = '\0';
    std::memset(szVolts, 0, kVoltTextSize);
    if (len == 0) return;
    // The last two characters move one place to the right; the point takes the first's place.
    std::memcpy(szVolts, szDigits, static_cast<size_t>(len - 2));
    szVolts[len - 2] = '.';
    szVolts[len - 1] = szDigits[len - 2];
    szVolts[len] = szDigits[len - 1];
}

int16_t DgReadBattery(uint16_t *pwAd, char *szVolts) {
    DgBatteryValue value;
    std::memset(&value, 0, sizeof value);
    GetBatteryValue(0, &value);
    *pwAd = value.wAdValue;
    DgFormatVolts(DgHundredths(value.fVolts), szVolts);
    return BatteryLowCheck(1, 0);
}

int DgBatteryHLTest(int nLimitSeconds) {
    DgPowerScreen s = DgPowerScreenStart();
    DgCentred(&s, 60, "BATTERY H/L TEST", DgTextColor());
    DgTime timer;
    DgTimerStart(&timer);
    int seen = 0;
    for (;;) {
        Delay(50);
        if (DgTimerElapsed(&timer, static_cast<int16_t>(nLimitSeconds))) return 0;
        char szText[32];
        uint16_t wAd;
        std::memset(szText, 0, sizeof szText);
        int16_t low = DgReadBattery(&wAd, szText);
        std::strcat(szText, "   ");
        DgCentred(&s, 120, szText, DgTextColor());
        if (low && !(seen & kSeenLow)) {
            seen |= kSeenLow;
            DgCentred(&s, 100, " L ", DgTextColor());
        }
        if (!low && !(seen & kSeenHigh)) {
            seen |= kSeenHigh;
            DgCentred(&s, 100, " H ", DgTextColor());
        }
        if (seen == (kSeenLow | kSeenHigh)) return 1;
    }
}

int32_t DgAdapterTest() {
    DgPowerScreen s = DgPowerScreenStart();
    WriteAlignString(s.nHalf, 5, "MB ADAPTER TEST", static_cast<int16_t>(s.nMaxX + 1), 2,
                     kPlainAttr);
    DgTime timer;
    DgTimerStart(&timer);
    int seen = 0;
    for (;;) {
        if (DgTimerElapsed(&timer, kAdapterLimitSeconds)) return 0;
        bool in = (GetBatteryType(0) & kAdapterBit) != 0;
        if (in && !(seen & kSeenIn)) {
            DgCentred(&s, 100, "ADAPTER IN", kPlainAttr);
            seen |= kSeenIn;
        }
        if (!in && !(seen & kSeenOut)) {
            DgCentred(&s, 120, "ADAPTER OUT", kPlainAttr);
            seen |= kSeenOut;
        }
        if (seen == (kSeenIn | kSeenOut)) return 1;
    }
}

int32_t DgBatteryInfoTest() {
    DgPowerScreen s = DgPowerScreenStart();
    int adapterIn = (GetBatteryType(0) & kAdapterBit) != 0; // read once: the labels stay
    DgInfoForm(&s, adapterIn);
    for (int i = 0; i < 5; ++i)
        DgInfoReading(&s);
    Delay(300);
    return 1;
}
