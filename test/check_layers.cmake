# The layer check passes on a tree that keeps the layers and names each include that breaks
# them: a model that reaches the host, the shell that includes the main menu, lib/ that
# includes a model, the script reader that reads the program's menu engine (only the
# executables' sim/program/ may, and only the shell).
set(cases
    "sim/models/lcd.h ! host/png.h ! models do not see the host"
    "app/shell/menu.h ! main/main_menu.h ! the shell is what the groups stand on"
    "lib/flash/flash_image.h ! models/nand.h ! lib is below the simulator"
    "tools/dglink/main.cpp ! core/registry.h ! the tools share only lib/"
    "sim/models/cards.cpp ! <unistd.h> ! the operating system is reached through core/host.h"
    "sim/script/script.cpp ! shell/menu.h ! the simulator sees only the program's platform declarations"
    "sim/program/hotkeys.h ! main/main_menu.h ! the executables that link the program take only its shell's tables")
function(run_check tree out rc)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CHECK}
                    RESULT_VARIABLE code ERROR_VARIABLE err)
    set(${out} "${err}" PARENT_SCOPE)
    set(${rc} "${code}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(WRITE ${WORK}/good/sim/models/lcd.h "#include \"core/clock.h\"\n#include \"flash/flash_image.h\"\n")
file(WRITE ${WORK}/good/app/shell/menu.h "#include \"shell/input.h\"\n")
file(WRITE ${WORK}/good/sim/program/hotkeys.h "#include \"script/script.h\"\n#include \"shell/menu.h\"\n")
run_check(${WORK}/good err rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the check failed on a tree that keeps the layers:\n${err}")
endif()
foreach(c ${cases})
    string(REGEX MATCH "^(.*) ! (.*) ! (.*)$" _ "${c}")
    set(file "${CMAKE_MATCH_1}")
    set(inc "${CMAKE_MATCH_2}")
    set(why "${CMAKE_MATCH_3}")
    file(REMOVE_RECURSE ${WORK}/bad)
    set(line "#include \"${inc}\"")
    set(shown "\"${inc}\"")
    if(inc MATCHES "^<")
        set(line "#include ${inc}")
        set(shown "${inc}")
    endif()
    file(WRITE ${WORK}/bad/${file} "${line}\n")
    run_check(${WORK}/bad err rc)
    string(REPLACE "\n" " " flat "${err}")
    string(REGEX REPLACE "  +" " " flat "${flat}")
    string(FIND "${flat}" "${file}: #include ${shown} (${why}" at)
    if(rc EQUAL 0 OR at EQUAL -1)
        message(FATAL_ERROR "${file} including ${inc} was not named:\n${err}")
    endif()
endforeach()
