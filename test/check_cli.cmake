# dgsim refuses bad scripts and options with exit status 2 and a message.
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/bad.dgs "key Y\nfrobnicate 3\n")
file(WRITE ${WORK}/badkey.dgs "set no.such.key 1\n")
file(WRITE ${WORK}/quote.dgs "expect-text \"open\n")
foreach(case bad badkey quote)
    execute_process(COMMAND ${DGSIM} --fresh --state ${WORK}/state --script ${WORK}/${case}.dgs
                    RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 2)
        message(FATAL_ERROR "${case}.dgs: exit ${rc}, expected 2\n${err}")
    endif()
endforeach()
execute_process(COMMAND ${DGSIM} --fresh --state ${WORK}/state --set screen.width=abc
                        --script ${WORK}/bad.dgs
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "screen.width")
    message(FATAL_ERROR "--set with a bad value: exit ${rc}\n${err}")
endif()

# run NAME EXPECTED_STATUS ARGS...: dgsim with ARGS must exit with that status; its output
# is left in ${NAME}_out.
function(run name expect)
    execute_process(COMMAND ${DGSIM} ${ARGN} WORKING_DIRECTORY ${WORK}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc STREQUAL "${expect}")
        message(FATAL_ERROR "${name}: dgsim ${ARGN}\n  exit ${rc}, expected ${expect}\n${out}${err}")
    endif()
    set(${name}_out "${out}${err}" PARENT_SCOPE)
endfunction()
function(expect_in name text)
    string(FIND "${${name}_out}" "${text}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${name}: the output lacks \"${text}\":\n${${name}_out}")
    endif()
endfunction()

# --set in the order given (battery.volts would end a ramp set before it), and --list-keys
# shows the values the run would start with.
run(order 0 --fresh --state ${WORK}/state --set battery.volts=4.0
    --set battery.ramp=4.0:3.0:5 --list-keys)
expect_in(order "battery.ramp = 4.0:3.0:5")
expect_in(order "battery.volts = 4\n")

# Options that cannot work are refused at once, with a short message and the likely name.
foreach(limit -1 0 nan inf 1e300)
    run(hang_${limit} 2 --hang-limit ${limit} --script ${WORK}/bad.dgs)
endforeach()
run(speed 2 --speed 0 --headless)
string(LENGTH "${speed_out}" length)
if(length GREATER 300)
    message(FATAL_ERROR "--speed 0: a message of ${length} characters:\n${speed_out}")
endif()
run(typo 2 --hang-limt 3)
expect_in(typo "did you mean --hang-limit?")
run(key_typo 2 --fresh --state ${WORK}/state --set battery.volt=4 --list-keys)
expect_in(key_typo "did you mean battery.volts?")
run(read_only 2 --fresh --state ${WORK}/state --set power.cycles=3 --list-keys)
expect_in(read_only "read-only")

# A script that is not a readable regular file.
run(folder 2 --script ${WORK})
run(missing 2 --script ${WORK}/no-such.dgs)

# A passing script says so in one line; a script run keeps no state unless --state is given.
file(WRITE ${WORK}/set_date.dgs "set clock.date 2031-02-03\nexpect-state clock.date 2031-02-03\n")
file(WRITE ${WORK}/same_date.dgs "run 1\nexpect-state clock.date 2031-02-03\n")
file(REMOVE_RECURSE ${WORK}/xdg ${WORK}/kept)
set(ENV{XDG_STATE_HOME} ${WORK}/xdg)
run(summary 0 --script ${WORK}/set_date.dgs)
expect_in(summary "set_date.dgs: passed: 1 lines run, 1 expectations held")
run(unkept 1 --script ${WORK}/same_date.dgs)
if(EXISTS ${WORK}/xdg)
    message(FATAL_ERROR "a script run without --state wrote the per-user state folder")
endif()
run(kept_first 0 --state ${WORK}/kept --script ${WORK}/set_date.dgs)
run(kept_again 0 --state ${WORK}/kept --script ${WORK}/same_date.dgs)

# Setup lines: a profile found from the script's folder whatever the current folder is,
# and --set on the command line over the script's set lines.
file(MAKE_DIRECTORY ${WORK}/own)
file(WRITE ${WORK}/own/k62.json "{\"model_name\": \"DG-K62-V100-001\"}\n")
file(WRITE ${WORK}/own/k62.dgs "profile k62.json\nset adapter 1\nexpect-text \"DG-K62-V DIAGNOSTIC\"\nexpect-state adapter 0\n")
run(own 0 --script ${WORK}/own/k62.dgs --set adapter=0)
file(WRITE ${WORK}/late.dgs "key Y\nset screen.width abc\n")
run(late_bad_set 2 --script ${WORK}/late.dgs)

# The debug port on standard error.
file(WRITE ${WORK}/trace.dgs "key R\nwait-trace \"TP FW\"\n") # the firmware refresh row
run(trace 0 --script ${WORK}/trace.dgs --trace -)
expect_in(trace "trace: TP FW: ")

# Golden screens: missing, written on request, then held; a changed title fails and leaves
# a difference image in the report folder.
file(REMOVE_RECURSE ${WORK}/goldens ${WORK}/report)
file(WRITE ${WORK}/golden.dgs "expect-screen goldens/menu.png\n")
run(golden_missing 1 --script ${WORK}/golden.dgs)
expect_in(golden_missing "--update-goldens")
run(golden_update 0 --script ${WORK}/golden.dgs --update-goldens)
run(golden_same 0 --script ${WORK}/golden.dgs)
run(golden_changed 1 --script ${WORK}/golden.dgs --set model_name=ABC-DEFG --report ${WORK}/report)
expect_in(golden_changed "pixels differ")
if(NOT EXISTS ${WORK}/report/menu.line1.diff.png OR NOT EXISTS ${WORK}/report/index.html)
    message(FATAL_ERROR "no difference image or report in ${WORK}/report")
endif()

# The live console: get, help, and the end of input ends a headless run.
file(WRITE ${WORK}/live.txt "get adapter\nhelp\nget no.such\n")
execute_process(COMMAND ${DGSIM} --headless --fresh --state ${WORK}/live-state
                INPUT_FILE ${WORK}/live.txt TIMEOUT 60
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
foreach(text "adapter = 0" "get KEY" "? unknown device state key 'no.such'")
    string(FIND "${out}" "${text}" at)
    if(NOT rc EQUAL 0 OR at EQUAL -1)
        message(FATAL_ERROR "live console: exit ${rc}, \"${text}\" missing:\n${out}${err}")
    endif()
endforeach()

# On a terminal the console shows a prompt (tried where util-linux's script gives a terminal).
find_program(SCRIPT_TOOL script)
if(SCRIPT_TOOL)
    file(WRITE ${WORK}/tty.txt "get adapter\nquit\n")
    execute_process(COMMAND ${SCRIPT_TOOL} -qec "${DGSIM} --headless --fresh --state ${WORK}/tty-state"
                            /dev/null
                    INPUT_FILE ${WORK}/tty.txt TIMEOUT 60
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(FIND "${out}" "dgsim> " at)
    if(NOT rc EQUAL 0 OR at EQUAL -1)
        message(FATAL_ERROR "live console on a terminal: exit ${rc}, no prompt:\n${out}${err}")
    endif()
endif()

# A failing scenario under CTest says how to run it again and where its files are.
file(WRITE ${WORK}/failing.dgs "expect-text \"NOT THERE\"\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DDGSIM=${DGSIM} -DSCRIPT=${WORK}/failing.dgs -DEXPECT=0
                        -DWORK=${WORK}/failing -P ${RUN_SCENARIO}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
foreach(text "reproduce with: ${DGSIM} --script ${WORK}/failing.dgs" "final screen:"
             "trace: ${WORK}/failing/trace.txt")
    string(FIND "${out}${err}" "${text}" at)
    if(rc EQUAL 0 OR at EQUAL -1)
        message(FATAL_ERROR "failing scenario: exit ${rc}, \"${text}\" missing:\n${out}${err}")
    endif()
endforeach()
