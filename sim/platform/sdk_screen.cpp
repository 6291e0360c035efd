// sdklib screen, text and colour calls on the LCD model.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "device.h"
#include "platform/sdklib.h"

using sim::Dev;

namespace {
// Joins the numbers with commas for the call log: {3, -1, 20} gives "3,-1,20". The separator is
// skipped while the string is still empty, so none leads.
std::string Args(std::initializer_list<long long> v) {
    std::string s;
    for (long long x : v)
        s += (s.empty() ? "" : ",") + std::to_string(x);
    return s;
}
} // namespace

extern "C" {

int16_t GetMaxScrX(void) {
    Dev().enter("GetMaxScrX");
    // The highest valid column, not the width: a panel 320 pixels wide gives 319.
    return static_cast<int16_t>(Dev().lcd.width() - 1);
}

int16_t GetMaxScrY(void) {
    Dev().enter("GetMaxScrY");
    return static_cast<int16_t>(Dev().lcd.height() - 1);
}

int16_t ClearScreen(int16_t mode) {
    sim::Device &d = Dev();
    d.enterLogged("ClearScreen", [&] { return Args({mode}); });
    // Mode 1 floods the screen with the current foreground colour; any other value uses the
    // background colour.
    d.lcd.clear(mode == 1 ? d.lcd.fg : d.lcd.bg);
    return 0;
}

// The style goes to the log only. The outline takes the foreground colour last set through
// rgbSetColor, and the same holds for DrawLine, FillRect, DrawCircle and SetPixel.
int16_t DrawRect(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t style) {
    sim::Device &d = Dev();
    d.enterLogged("DrawRect", [&] { return Args({x0, y0, x1, y1, style}); });
    d.lcd.rect(x0, y0, x1, y1, d.lcd.fg);
    return 0;
}

int16_t DrawLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t style) {
    sim::Device &d = Dev();
    d.enterLogged("DrawLine", [&] { return Args({x0, y0, x1, y1, style}); });
    d.lcd.line(x0, y0, x1, y1, d.lcd.fg);
    return 0;
}

int16_t FillRect(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t style) {
    sim::Device &d = Dev();
    d.enterLogged("FillRect", [&] { return Args({x0, y0, x1, y1, style}); });
    d.lcd.fill(x0, y0, x1, y1, d.lcd.fg);
    return 0;
}

int16_t DrawCircle(int16_t x, int16_t y, int16_t radius, int16_t style) {
    sim::Device &d = Dev();
    d.enterLogged("DrawCircle", [&] { return Args({x, y, radius, style}); });
    d.lcd.circle(x, y, radius, d.lcd.fg);
    return 0;
}

int16_t SetPixel(int16_t x, int16_t y, int16_t style) {
    sim::Device &d = Dev();
    d.enterLogged("SetPixel", [&] { return Args({x, y, style}); });
    d.lcd.setPixel(x, y, d.lcd.fg);
    return 0;
}

int16_t ClearSetArea(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t style) {
    sim::Device &d = Dev();
    d.enterLogged("ClearSetArea", [&] { return Args({x0, y0, x1, y1, style}); });
    // The same fill as FillRect but in the background colour, which is what makes this call erase
    // an area.
    d.lcd.fill(x0, y0, x1, y1, d.lcd.bg);
    return 0;
}

int16_t InverseSetArea(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    sim::Device &d = Dev();
    d.enterLogged("InverseSetArea", [&] { return Args({x0, y0, x1, y1}); });
    d.lcd.invert(x0, y0, x1, y1);
    return 0;
}

int16_t WriteAlignString(int16_t x, int16_t y, const char *text, int16_t width, uint16_t align,
                         uint16_t attr) {
    sim::Device &d = Dev();
    // This copy serves both the log and the drawing, and turns a null text into an empty one
    // before either uses it.
    std::string s = text ? text : "";
    d.enterLogged("WriteAlignString", [&] {
        return Args({x, y}) + ",\"" + s + "\"," + Args({width, align, attr});
    });
    // Opaque, as every text of the device: its cells cover what was there, in the background
    // colour.
    return static_cast<int16_t>(d.lcd.text(x, y, s, width, align, attr, true));
}

// The text is formatted first, so the log shows what is drawn and not the format. The buffer holds
// 511 characters and the terminator; vsnprintf cuts off the rest.
int16_t PrintfXY(int16_t x, int16_t y, const char *format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    sim::Device &d = Dev();
    d.enterLogged("PrintfXY", [&] { return Args({x, y}) + ",\"" + buf + "\""; });
    // Width, alignment and attribute are all passed as 0, while the last argument keeps the text
    // opaque as in WriteAlignString.
    return static_cast<int16_t>(d.lcd.text(x, y, buf, 0, 0, 0, true));
}

// Returns the colour that was in force, so that a caller can draw in another one and then put the
// old one back.
uint32_t rgbSetColor(uint32_t color) {
    sim::Device &d = Dev();
    d.enterLogged("rgbSetColor", [&] { return Args({color}); });
    uint32_t prev = d.lcd.fg;
    // Only the low 24 bits are kept: 0xFF123456 is stored as 0x123456, and rgbGetColor then
    // returns that shorter value.
    d.lcd.fg = color & 0xFFFFFF;
    return prev;
}

uint32_t rgbGetColor(void) {
    Dev().enter("rgbGetColor");
    return Dev().lcd.fg;
}

uint32_t rgbSetBkColor(uint32_t color) {
    sim::Device &d = Dev();
    d.enterLogged("rgbSetBkColor", [&] { return Args({color}); });
    uint32_t prev = d.lcd.bg;
    // Masked to 24 bits like the foreground. The new colour applies to later clears and opaque
    // texts; pixels already drawn are not touched here.
    d.lcd.bg = color & 0xFFFFFF;
    return prev;
}

uint32_t rgbGetBkColor(void) {
    Dev().enter("rgbGetBkColor");
    return Dev().lcd.bg;
}

// The type is stored without a range check, and the previous one is returned so that the caller
// can restore it.
int16_t SetFontType(int16_t type) {
    sim::Device &d = Dev();
    d.enterLogged("SetFontType", [&] { return Args({type}); });
    int prev = d.lcd.fontType;
    d.lcd.fontType = type;
    return static_cast<int16_t>(prev);
}

// Works as SetFontType does, on a separate setting: changing one leaves the other alone.
int16_t SetCursorType(int16_t type) {
    sim::Device &d = Dev();
    d.enterLogged("SetCursorType", [&] { return Args({type}); });
    int prev = d.lcd.cursorType;
    d.lcd.cursorType = type;
    return static_cast<int16_t>(prev);
}

} // extern "C"
