// Tests that rows of the test groups call and that are not part of this build yet; each
// has a stub in pending.cpp that shows the not-available notice.
// When one lands in its own module: delete its stub in pending.cpp and its line here, and
// include the module's header where the menus call it.
#pragma once

#include <cstdint>

