# docs/device-state.md carries the table of faults that `dgsim --fault-table` prints from the
# faults' declarations, between the lines "<!-- faults -->" and "<!-- /faults -->".
execute_process(COMMAND ${DGSIM} --fault-table RESULT_VARIABLE rc OUTPUT_VARIABLE table)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dgsim --fault-table: exit ${rc}")
endif()
file(READ ${DOC} doc)
string(FIND "${doc}" "<!-- faults -->\n${table}<!-- /faults -->" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${DOC}: the fault table is not current; put the output of "
                        "`dgsim --fault-table` between <!-- faults --> and <!-- /faults -->")
endif()
