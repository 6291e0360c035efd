// USB tests, not yet part of this build.
#include "usb/usb_menu.h"

#include "shell/unavailable.h"

int32_t DgUsbTestMenu() { return DgNotAvailable("USB TEST"); }
