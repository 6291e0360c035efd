# A headless run loads neither the window's libraries (SDL and what it brings) nor the ARM
# emulator (Unicorn): they are modules beside dgsim, loaded when a window opens or for
# --elf. The loader's own list of the files it maps is what is looked at.
# Usage: cmake -DDGSIM=... -P check_start_libraries.cmake
set(ENV{LD_DEBUG} files)
execute_process(COMMAND ${DGSIM} --list-keys RESULT_VARIABLE rc OUTPUT_QUIET
                ERROR_VARIABLE loaded)
unset(ENV{LD_DEBUG})
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dgsim --list-keys exited with ${rc}")
endif()
# The list must be there at all (the C library is always in it), else the check checks nothing.
if(NOT loaded MATCHES "file=libc\\.so")
    message(FATAL_ERROR "the loader listed no files:\n${loaded}")
endif()
foreach(lib libSDL2 libxcb libX11 libwayland libpulse libasound libunicorn
            libdgsimwindow libdgsimelf)
    if(loaded MATCHES "file=${lib}[-.]")
        message(FATAL_ERROR "a headless start loads ${lib}")
    endif()
endforeach()
