# Fails when the device program has dynamic initialisers or registers destructors at exit: a
# device reset puts the program's globals back as the linker laid them out, which is right
# only while every global is plain data that needs no code to start.
execute_process(COMMAND ${NM} ${LIB} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} ${LIB} failed")
endif()
string(REGEX MATCHALL "[^\n]*(_GLOBAL__sub_I_|__cxa_atexit)[^\n]*" bad "${symbols}")
if(bad)
    string(REPLACE ";" "\n" bad "${bad}")
    message(FATAL_ERROR "The device program has globals that need code to start or end:\n${bad}")
endif()
