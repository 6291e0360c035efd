// Tests of what only an operating system host offers (processes, Unix sockets, code
// addresses) are skipped in the WebAssembly build, which has none of them.
#pragma once

#include <gtest/gtest.h>

#ifdef __EMSCRIPTEN__
#define DG_HOST_ONLY(what) GTEST_SKIP() << "needs the host's " << what
#else
#define DG_HOST_ONLY(what) static_cast<void>(0)
#endif
