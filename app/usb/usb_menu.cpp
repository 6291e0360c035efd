// The USB TEST menu: the unit-to-unit test, the dongle test and the host-port test, each
// row on a fresh framed screen.
#include "usb/usb_menu.h"

#include "menus/groups.h"
#include "platform/sdklib.h"
#include "shell/menu.h"
#include "usb/usb_tests.h"

namespace {

constexpr unsigned kUsbMenuFlags = 0x0E; // two columns, serial line, select-all row
constexpr uint16_t kUsbRowExtra = 10;    // rows 10 pixels taller than the default

// The row's screen: cleared and framed, with its demo title where it has one.
void RowScreen(const char *title) {
    ClearScreen(0);
    DrawRect(0, 0, GetMaxScrX(), GetMaxScrY(), 0);
    if (title) PrintfXY(0, 0, "%s", title);
}

int32_t FirRow() {
    RowScreen(nullptr);
    return DgFirToFirTest();
}

int32_t DongleRow() {
    RowScreen("Dongle Test Demo");
    return DgDongleTest();
}

int32_t HidRow() {
    RowScreen("USB HOST Test Demo");
    return DgHidTest();
}

char g_szUsbFir[] = "1.FIR to FIR Test";
char g_szUsbDongle[] = "2.Dongle Test";
char g_szUsbHid[] = "3.HID Device";
char g_szUsbPreset[] = "P.PRESET";
char g_szUsbEnd[] = "";

const DgMenuItem kUsbTable[] = {
    {g_szUsbFir, FirRow},        {g_szUsbDongle, DongleRow}, {g_szUsbHid, HidRow},
    {g_szUsbPreset, DgNullTest}, {g_szUsbEnd, DgNullTest},
};

} // namespace

int32_t DgUsbTestMenu() {
    DgMenu menu;
    DgMenuInit(&menu, "&USB TEST", kUsbTable, kUsbMenuFlags);
    menu.nRowHeight = static_cast<uint16_t>(menu.nRowHeight + kUsbRowExtra);
    return DgMenuRun(&menu);
}
