# Dependencies of a cross build of the simulator core and the unit tests.

# Header-only libraries: their folders only, never the host's whole /usr/include, whose C
# library headers would shadow the target's.
set(DG_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${DG_HOST_HEADERS})
foreach(dir nlohmann CLI stb)
    if(NOT EXISTS /usr/include/${dir})
        message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/deps.sh")
    endif()
    file(CREATE_LINK /usr/include/${dir} ${DG_HOST_HEADERS}/${dir} SYMBOLIC)
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${DG_HOST_HEADERS})
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${DG_HOST_HEADERS})

# GoogleTest for the target, from the sources Debian's googletest package installs.
set(DG_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
if(DG_BUILD_TESTS)
    if(NOT EXISTS ${DG_GTEST_SOURCE}/CMakeLists.txt)
        message(FATAL_ERROR "${DG_GTEST_SOURCE} is missing: install googletest (scripts/deps.sh)")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(${DG_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    if(NOT TARGET GTest::gtest)
        add_library(GTest::gtest ALIAS gtest)
        add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
endif()

# The font converter runs on the build machine: take the host build's.
set(DG_HOST_PSF2CPP "" CACHE FILEPATH "psf2cpp of a host build (the debug preset's build/bin)")
if(NOT EXISTS "${DG_HOST_PSF2CPP}")
    message(FATAL_ERROR "The host font converter '${DG_HOST_PSF2CPP}' is missing: build the "
                        "debug preset first (cmake --preset debug && cmake --build --preset "
                        "debug --target psf2cpp)")
endif()
set(DG_PSF2CPP ${DG_HOST_PSF2CPP})

# The simulator's 64-bit atomics (virtual time, call counters) need libatomic on ARMv5.
if(NOT EMSCRIPTEN)
    link_libraries(atomic)
endif()
