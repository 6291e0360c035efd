# The order of the suite under `ctest -j`: the tests that take seconds start first, so two
# cores are not left with one of them at the end while everything else has finished. The
# costs are seconds of a debug build, rough; CTest refines them from the runs it has seen.
set(DG_TEST_COSTS
    elf.chamber_temperature_24h 29
    elf.memory_test_list_faults 23
    elf.sram_full_test 8
    elf.memory_test_list 6
    elf.memory_test_list_bad_file 6
    dgsim.window 8
    tools.dgflash 1
    dgsim.bad_input 3.5
    pclink.malformed 3
    dgsim.bad_script_exits_2 3
    pclink.batch 2.5
    pclink.socket_path 2.5
    scenario.chamber_temperature_24h 2.5
    dgsim.usb_cable_fir 2
    dgsim.report 2
    pclink.stored 1.5
    sources_are_formatted 1.5)
while(DG_TEST_COSTS)
    list(POP_FRONT DG_TEST_COSTS name cost)
    if(TEST ${name})
        set_tests_properties(${name} PROPERTIES COST ${cost})
    endif()
endwhile()
