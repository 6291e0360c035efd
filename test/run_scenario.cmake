cmake_minimum_required(VERSION 3.25)
# Runs one scenario script with dgsim as a person would by hand (the script carries its own
# profile and set lines) and checks the exit status. Its final screen, trace and report are
# kept in WORK.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
# A first line "# args: ..." once passed options; it is read no more, and a scenario that
# still has one would run without them.
file(STRINGS ${SCRIPT} first LIMIT_COUNT 1)
if(first MATCHES "^# args:")
    message(FATAL_ERROR "${SCRIPT}: '# args:' is not read: write its --set options as set lines")
endif()
# ELF: the device program's ARM build runs on the emulated processor (dgsim --elf).
if(ELF)
    list(PREPEND args --elf ${ELF})
    string(PREPEND shown_args " --elf ${ELF}")
endif()
execute_process(
    COMMAND ${DGSIM} --script ${SCRIPT}
            --screenshot ${WORK}/final.png --trace ${WORK}/trace.txt --report ${WORK}/report
            --junit ${WORK}/junit.xml
    WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
set(again "reproduce with: ${DGSIM} --script ${SCRIPT}\n"
          "final screen: ${WORK}/final.png\ntrace: ${WORK}/trace.txt\n"
          "report: ${WORK}/report/index.html\n")
if(NOT rc STREQUAL "${EXPECT}")
    message(${again})
    message(FATAL_ERROR "dgsim exited with ${rc}, expected ${EXPECT}")
endif()
# SAME_SCREEN: the final screen of the host build's run of the same script, which this one
# must match.
if(SAME_SCREEN)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SAME_SCREEN} ${WORK}/final.png
                    RESULT_VARIABLE differs)
    if(differs)
        message(${again})
        message(FATAL_ERROR "the final screen differs from the host build's ${SAME_SCREEN}")
    endif()
endif()
# Lines "# output: TEXT" name texts that dgsim's report must contain.
file(STRINGS ${SCRIPT} wanted REGEX "^# output: ")
foreach(line ${wanted})
    string(REGEX REPLACE "^# output: " "" text "${line}")
    string(FIND "${out}${err}" "${text}" at)
    if(at EQUAL -1)
        message(${again})
        message(FATAL_ERROR "dgsim's report lacks \"${text}\"")
    endif()
endforeach()
