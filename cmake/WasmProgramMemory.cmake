# The device program's writable data in one range without a linker script (wasm-ld takes
# none): the program keeps its zero-initialised globals in .data, and its objects are linked
# between two marker objects into one relocatable object, whose data segments the final link
# keeps together and in order (core/program_memory_start.c, core/program_memory_end.c).
find_program(DG_WASM_LD NAMES wasm-ld REQUIRED)
target_compile_options(dgapp PRIVATE -fno-zero-initialized-in-bss)
add_library(dgapp_memory_markers OBJECT ${PROJECT_SOURCE_DIR}/sim/core/program_memory_start.c
                                        ${PROJECT_SOURCE_DIR}/sim/core/program_memory_end.c)
set(DG_APP_MEMORY_OBJECT ${CMAKE_CURRENT_BINARY_DIR}/dgapp_memory.o)
set(markers $<TARGET_OBJECTS:dgapp_memory_markers>)
add_custom_command(
    OUTPUT ${DG_APP_MEMORY_OBJECT}
    COMMAND ${DG_WASM_LD} -r -o ${DG_APP_MEMORY_OBJECT} $<FILTER:${markers},INCLUDE,_start>
            --whole-archive $<TARGET_FILE:dgapp> --no-whole-archive
            $<FILTER:${markers},INCLUDE,_end>
    DEPENDS dgapp dgapp_memory_markers ${markers}
    COMMAND_EXPAND_LISTS
    COMMENT "Bracketing the program's writable data")
add_custom_target(dgapp_memory DEPENDS ${DG_APP_MEMORY_OBJECT})
add_dependencies(simcore dgapp_memory)
target_link_options(simcore INTERFACE ${DG_APP_MEMORY_OBJECT})
set_property(TARGET simcore APPEND PROPERTY INTERFACE_LINK_DEPENDS ${DG_APP_MEMORY_OBJECT})
