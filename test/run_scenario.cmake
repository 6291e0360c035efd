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
set(args)
set(shown_args "")
if(ELF)
    list(PREPEND args --elf ${ELF})
    string(PREPEND shown_args " --elf ${ELF}")
endif()
execute_process(
    COMMAND ${DGSIM} --script ${SCRIPT} ${args}
            --screenshot ${WORK}/final.png --trace ${WORK}/trace.txt --report ${WORK}/report
            --junit ${WORK}/junit.xml
    WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
set(again "reproduce with: ${DGSIM} --script ${SCRIPT}${shown_args}\n"
          "final screen: ${WORK}/final.png\ntrace: ${WORK}/trace.txt\n"
          "report: ${WORK}/report/index.html\n")
if(NOT rc STREQUAL "${EXPECT}")
    message(${again})
    message(FATAL_ERROR "dgsim exited with ${rc}, expected ${EXPECT}")
endif()
# An ELF run counts the emulated program's instructions into the JUnit file; a run without
# the count ran the host build and proved nothing about the ELF.
if(ELF)
    file(READ ${WORK}/junit.xml junit)
    if(NOT junit MATCHES "<property name=\"instructions\" value=\"[1-9]")
        message(${again})
        message(FATAL_ERROR "the run did not execute ${ELF}: its JUnit file counts no instructions")
    endif()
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
