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
