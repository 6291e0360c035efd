# The simulator and the program as WebAssembly, built with Debian's emscripten and run under
# node (tests) or in a browser (web/). Nothing is fetched: no emscripten ports.
set(DG_EMSCRIPTEN_ROOT /usr/share/emscripten CACHE PATH "Debian's emscripten")
include(${DG_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
# Debian's emcc runs its JavaScript tools (acorn) with the system node and needs the system
# modules, at configure time and at every link (the linker launchers below).
set(ENV{NODE_PATH} /usr/share/nodejs)
# The loader's fetch() path does not read local files under node; its file path does.
set(CMAKE_CROSSCOMPILING_EMULATOR node --no-experimental-fetch CACHE STRING "" FORCE)
# The program runs on a thread of its own (pthreads in web workers); the simulator stops a
# run by throwing through the program's frames, with the wasm exception instructions (no
# JavaScript in between: calls that may throw cost nothing extra). Those need clang 15 (clang
# 14's landing pads miss libunwind's thread-local context) and C++ libraries built for them,
# which a cache of the build's own holds (emscripten_cache.cmake).
# The heap grows (the flash arrays are large); its JavaScript views are re-checked on
# access, which costs nothing in the wasm code the simulator spends its time in.
include(${CMAKE_CURRENT_LIST_DIR}/emscripten_cache.cmake)
if(NOT DG_EM_CACHE)
    set(DG_EM_CACHE ${CMAKE_BINARY_DIR}/emcache CACHE PATH "The build's emscripten cache")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DG_EM_CACHE)
set(ENV{EM_CACHE} ${DG_EM_CACHE})
set(ENV{EM_LLVM_ADD_VERSION} 15)
set(ENV{EM_CLANG_ADD_VERSION} 15)
dg_seed_emscripten_cache(${DG_EM_CACHE} ${DG_EMSCRIPTEN_ROOT})
set(dg_em_env EM_CACHE=${DG_EM_CACHE} EM_LLVM_ADD_VERSION=15 EM_CLANG_ADD_VERSION=15)
set(CMAKE_C_COMPILER_LAUNCHER env ${dg_em_env})
set(CMAKE_CXX_COMPILER_LAUNCHER env ${dg_em_env})
set(CMAKE_C_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs ${dg_em_env})
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs ${dg_em_env})
set(CMAKE_C_FLAGS_INIT "-pthread")
set(CMAKE_CXX_FLAGS_INIT "-pthread -fwasm-exceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-pthread -fwasm-exceptions -sALLOW_MEMORY_GROWTH=1 -sPTHREAD_POOL_SIZE=2 -Wno-pthreads-mem-growth")
# Programs run under node (dgsim for the scenarios, the unit tests) see the real file system
# and end the process with their exit status; their main takes arguments.
set(DG_NODE_LINK_OPTIONS -sNODERAWFS=1 -sEXIT_RUNTIME=1)
set(DG_NODE_MAIN_SOURCE ${CMAKE_CURRENT_LIST_DIR}/emscripten_main.c)
# A build folder configured before the wasm exceptions keeps JavaScript exceptions in its
# cached flags, and its programs then fail to link against the libraries built for them.
if(DEFINED CACHE{CMAKE_CXX_FLAGS} AND NOT "${CMAKE_CXX_FLAGS}" MATCHES "-fwasm-exceptions")
    message(FATAL_ERROR "this build folder was configured for JavaScript exceptions "
        "(CMAKE_CXX_FLAGS: ${CMAKE_CXX_FLAGS}); the wasm preset now uses wasm exceptions: "
        "remove the folder (rm -rf ${CMAKE_BINARY_DIR}) and configure again")
endif()
