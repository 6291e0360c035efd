# docs/dgsim.md carries the table of script commands that `dgsim --list-commands` prints
# from the command table, between the lines "<!-- commands -->" and "<!-- /commands -->".
execute_process(COMMAND ${DGSIM} --list-commands RESULT_VARIABLE rc OUTPUT_VARIABLE table)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dgsim --list-commands: exit ${rc}")
endif()
file(READ ${DOC} doc)
string(FIND "${doc}" "<!-- commands -->\n${table}<!-- /commands -->" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${DOC}: the command table is not current; put the output of "
                        "`dgsim --list-commands` between <!-- commands --> and <!-- /commands -->")
endif()
