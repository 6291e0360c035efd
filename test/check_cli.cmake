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

# A script refused before it runs still writes its JUnit file (one error case with its
# file:line) and its report.
file(REMOVE_RECURSE ${WORK}/refused)
file(WRITE ${WORK}/refused.dgs "key Y\nkey #\n")
run(refused 2 --script ${WORK}/refused.dgs --junit ${WORK}/refused.xml --report ${WORK}/refused)
expect_in(refused "refused.dgs:2: '#' is not a device key")
if(JUNIT)
    file(READ ${WORK}/refused.xml junit)
    if(NOT junit MATCHES "<error type=\"bad script\" message=\"[^\"]*refused.dgs:2: ")
        message(FATAL_ERROR "a refused script's JUnit file lacks its error:\n${junit}")
    endif()
endif()
if(NOT EXISTS ${WORK}/refused/index.html)
    message(FATAL_ERROR "a refused script wrote no report")
endif()

# Bad options too: the JUnit file and the report say so.
file(REMOVE ${WORK}/badopt.xml)
file(REMOVE_RECURSE ${WORK}/badopt)
run(bad_option 2 --script ${WORK}/set_date.dgs --hang-limit 0 --junit ${WORK}/badopt.xml
    --report ${WORK}/badopt)
if(NOT EXISTS ${WORK}/badopt/index.html)
    message(FATAL_ERROR "bad options wrote no report")
endif()
if(JUNIT)
    file(READ ${WORK}/badopt.xml junit)
    if(NOT junit MATCHES "<error type=\"bad script\" message=\"bad options: ")
        message(FATAL_ERROR "bad options' JUnit file lacks the error:\n${junit}")
    endif()
endif()

# Includes: lines of another script, found from the including script's folder; a message
# names the chain; a cycle is refused before anything runs.
file(MAKE_DIRECTORY ${WORK}/inc/parts)
file(WRITE ${WORK}/inc/parts/open_mb.dgs "row 2\nwait-text \"M/B TEST\"\nscreenshot mb.png\n")
file(WRITE ${WORK}/inc/mb.dgs "include parts/open_mb.dgs\nexpect-text \"NOT THERE\"\n")
file(REMOVE ${WORK}/inc/parts/mb.png ${WORK}/mb.png)
run(include 1 --script ${WORK}/inc/mb.dgs)
expect_in(include "mb.dgs:2: expect-text \"NOT THERE\"")
if(NOT EXISTS ${WORK}/inc/parts/mb.png OR EXISTS ${WORK}/mb.png)
    message(FATAL_ERROR "screenshot is not found from the folder of the script that names it")
endif()
file(WRITE ${WORK}/inc/parts/bad.dgs "row 2\nkey Escape\n")
file(WRITE ${WORK}/inc/chain.dgs "key Y\ninclude parts/bad.dgs\n")
run(include_chain 2 --script ${WORK}/inc/chain.dgs)
expect_in(include_chain "inc/parts/bad.dgs:2 (included from ${WORK}/inc/chain.dgs:2): unknown key 'Escape' (did you mean ESC?)")
file(WRITE ${WORK}/inc/cycle.dgs "include cycle.dgs\n")
run(include_cycle 2 --script ${WORK}/inc/cycle.dgs)
expect_in(include_cycle "include cycle")

# Suites: each script on a fresh device, one line each as it ends, a summary, one JUnit
# case per script and the worst status; --filter by name.
# A suite runs each script as a dgsim process of its own: not where there are no processes
# (the WebAssembly build, NO_PROCESSES).
if(NOT NO_PROCESSES)
    file(REMOVE_RECURSE ${WORK}/suite)
    file(MAKE_DIRECTORY ${WORK}/suite/parts)
    file(WRITE ${WORK}/suite/a_pass.dgs "set adapter 1\nexpect-state adapter 1\n")
    file(WRITE ${WORK}/suite/b_fresh.dgs "expect-state adapter 0\n") # a's set did not carry over
    file(WRITE ${WORK}/suite/c_fail.dgs "expect-text \"NOT THERE\"\n")
    file(WRITE ${WORK}/suite/d_bad.dgs "frobnicate\n")
    file(WRITE ${WORK}/suite/parts/e_part.dgs "frobnicate\n") # in a subfolder: not a suite script
    run(suite 2 --scripts ${WORK}/suite -j 3 --junit ${WORK}/suite.xml --report ${WORK}/suite-report)
    foreach(text "a_pass.dgs: passed: 1 lines run" "b_fresh.dgs: passed" "c_fail.dgs: failed (exit 1)"
            "d_bad.dgs: bad script (exit 2)" "4 scripts: 2 passed, 1 failed, 1 bad, 0 hung")
        expect_in(suite "${text}")
    endforeach()
    if(JUNIT)
        file(READ ${WORK}/suite.xml junit)
        string(REGEX MATCHALL "<testcase " cases "${junit}")
        list(LENGTH cases count)
        if(NOT count EQUAL 4 OR NOT junit MATCHES "tests=\"4\" failures=\"1\" errors=\"1\"")
            message(FATAL_ERROR "the suite's JUnit file:\n${junit}")
        endif()
    endif()
    if(NOT EXISTS ${WORK}/suite-report/index.html)
        message(FATAL_ERROR "the suite wrote no report index")
    endif()
    run(suite_filter 0 --script ${WORK}/suite/a_pass.dgs --script ${WORK}/suite/c_fail.dgs
        --filter pass)
    expect_in(suite_filter "1 scripts: 1 passed")
    run(suite_filter_none 2 --script ${WORK}/suite/c_fail.dgs --filter pass)
    expect_in(suite_filter_none "no script to run (--filter pass)")
    run(suite_failed 1 --script ${WORK}/suite/c_fail.dgs --script ${WORK}/suite/b_fresh.dgs)
    run(suite_state 2 --scripts ${WORK}/suite --state ${WORK}/state)
endif()

# A hung program still leaves its JUnit file (a failure of type hung) and its report.
file(REMOVE_RECURSE ${WORK}/hung-report)
file(REMOVE ${WORK}/hung.xml)
run(hung 3 --script ${CMAKE_CURRENT_LIST_DIR}/scenarios/hung_program.hang.dgs
    --junit ${WORK}/hung.xml --report ${WORK}/hung-report)
if(JUNIT)
    file(READ ${WORK}/hung.xml junit)
    if(NOT junit MATCHES "<failure type=\"hung\"")
        message(FATAL_ERROR "a hung run's JUnit file lacks its failure:\n${junit}")
    endif()
endif()
if(NOT EXISTS ${WORK}/hung-report/index.html)
    message(FATAL_ERROR "a hung run wrote no report")
endif()
