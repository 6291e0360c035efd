cmake_minimum_required(VERSION 3.25)
# Runs one scenario script with dgsim on a fresh device and checks the exit status.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(STRINGS ${SCRIPT} first LIMIT_COUNT 1)
set(args)
if(first MATCHES "^# args: (.*)$")
    string(REPLACE "@PROFILES@" "${PROFILES}" line "${CMAKE_MATCH_1}")
    separate_arguments(args UNIX_COMMAND "${line}")
endif()
execute_process(
    COMMAND ${DGSIM} --script ${SCRIPT} --fresh --state ${WORK}/state
            --screenshot ${WORK}/final.png --trace ${WORK}/trace.txt ${args}
    WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc STREQUAL "${EXPECT}")
    message(FATAL_ERROR "dgsim exited with ${rc}, expected ${EXPECT}")
endif()
# Lines "# output: TEXT" name texts that dgsim's report must contain.
file(STRINGS ${SCRIPT} wanted REGEX "^# output: ")
foreach(line ${wanted})
    string(REGEX REPLACE "^# output: " "" text "${line}")
    string(FIND "${out}${err}" "${text}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "dgsim's report lacks \"${text}\"")
    endif()
endforeach()
