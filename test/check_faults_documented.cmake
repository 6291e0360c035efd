# docs/device-state.md describes each fault that dgsim --list-faults lists (the faults as
# the models declare them) in one place: its generated fault table (between <!-- faults -->
# and <!-- /faults -->, kept current by a check of its own) has a row for each and no other,
# and no table row outside it describes a fault, so that the declarations are the one source.
execute_process(COMMAND ${DGSIM} --list-faults OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dgsim --list-faults exited with ${rc}")
endif()
string(REGEX MATCHALL "(^|\n)fault\\.[a-z_]+" listed "${out}")
list(TRANSFORM listed STRIP)
list(SORT listed)

# The first cell of each table row: a key, or keys joined by ", ".
function(fault_rows text out)
    string(REGEX MATCHALL "\n\\| `fault\\.[a-z_]+`(, `fault\\.[a-z_]+`)*" cells "${text}")
    set(keys)
    foreach(cell ${cells})
        string(REGEX MATCHALL "fault\\.[a-z_]+" found "${cell}")
        list(APPEND keys ${found})
    endforeach()
    list(SORT keys)
    set(${out} "${keys}" PARENT_SCOPE)
endfunction()

file(READ ${DOC} doc)
string(REGEX MATCH "<!-- faults -->.*<!-- /faults -->" table "${doc}")
if(NOT table)
    message(FATAL_ERROR "docs/device-state.md has no fault table between <!-- faults --> "
                        "and <!-- /faults -->")
endif()
fault_rows("${table}" documented)
if(NOT listed STREQUAL documented)
    set(missing ${listed})
    list(REMOVE_ITEM missing ${documented})
    set(extra ${documented})
    list(REMOVE_ITEM extra ${listed})
    message(FATAL_ERROR "docs/device-state.md's fault table and the declared faults differ:\n"
                        "  not described: ${missing}\n  described, not declared: ${extra}")
endif()
string(REGEX REPLACE "<!-- faults -->.*<!-- /faults -->" "" rest "${doc}")
fault_rows("${rest}" elsewhere)
if(elsewhere)
    message(FATAL_ERROR "docs/device-state.md describes faults outside its fault table (the "
                        "declarations are their one source: move what the rows say into "
                        "them): ${elsewhere}")
endif()
list(LENGTH listed n)
message("${n} faults, each described once")
