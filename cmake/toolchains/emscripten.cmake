# The simulator and the program as WebAssembly, built with Debian's emscripten and run under
# node (tests) or in a browser (web/). Nothing is fetched: no emscripten ports.
set(DG_EMSCRIPTEN_ROOT /usr/share/emscripten CACHE PATH "Debian's emscripten")
include(${DG_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
# Debian's emcc runs its JavaScript tools (acorn) with the system node and needs the system
# modules, at configure time and at every link.
set(ENV{NODE_PATH} /usr/share/nodejs)
set(CMAKE_C_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
# The loader's fetch() path does not read local files under node; its file path does.
set(CMAKE_CROSSCOMPILING_EMULATOR node --no-experimental-fetch CACHE STRING "" FORCE)
# The program runs on a thread of its own (pthreads in web workers); the simulator stops a
# run by throwing through the program's frames (JavaScript-based exception catching: the
# wasm exception instructions do not work with Debian's prebuilt system libraries).
# The heap grows (the flash arrays are large); its JavaScript views are re-checked on
# access, which costs nothing in the wasm code the simulator spends its time in.
set(CMAKE_C_FLAGS_INIT "-pthread")
set(CMAKE_CXX_FLAGS_INIT "-pthread -fexceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-pthread -fexceptions -sDISABLE_EXCEPTION_CATCHING=0 -sALLOW_MEMORY_GROWTH=1 -sPTHREAD_POOL_SIZE=2 -Wno-pthreads-mem-growth")
# Programs run under node (dgsim for the scenarios, the unit tests) see the real file system
# and end the process with their exit status.
set(DG_NODE_LINK_OPTIONS -sNODERAWFS=1 -sEXIT_RUNTIME=1)
