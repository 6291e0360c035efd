# A page of docs/ carries a table that dgsim prints (DGSIM OPTION), between the lines
# "<!-- MARK -->" and "<!-- /MARK -->": the command table, the fault table.
execute_process(COMMAND ${DGSIM} ${OPTION} RESULT_VARIABLE rc OUTPUT_VARIABLE table)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dgsim ${OPTION}: exit ${rc}")
endif()
file(READ ${DOC} doc)
string(FIND "${doc}" "<!-- ${MARK} -->\n${table}<!-- /${MARK} -->" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${DOC}: the table is not current; put the output of "
                        "`dgsim ${OPTION}` between <!-- ${MARK} --> and <!-- /${MARK} -->")
endif()
