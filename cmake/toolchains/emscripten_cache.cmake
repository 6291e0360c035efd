# A writable emscripten cache for the wasm build: the shipped cache (headers and prebuilt system
# libraries) linked in file by file, plus the C++ libraries for wasm exception handling built
# from emscripten's shipped sources with clang 15. Built once per build folder; nothing is
# fetched (no ports).
function(dg_seed_emscripten_cache cache root)
    if(EXISTS ${cache}/dg_seeded.stamp)
        return()
    endif()
    message(STATUS "Building emscripten's C++ libraries for wasm exceptions in ${cache}")
    set(shipped ${root}/cache)
    set(libs ${cache}/sysroot/lib/wasm32-emscripten)
    file(REMOVE_RECURSE ${cache})
    file(MAKE_DIRECTORY ${libs})
    file(COPY ${shipped}/sysroot_install.stamp DESTINATION ${cache})
    foreach(dir include bin)
        file(CREATE_LINK ${shipped}/sysroot/${dir} ${cache}/sysroot/${dir} SYMBOLIC)
    endforeach()
    foreach(dir cmake pkgconfig)
        file(CREATE_LINK ${shipped}/sysroot/lib/${dir} ${cache}/sysroot/lib/${dir} SYMBOLIC)
    endforeach()
    file(GLOB prebuilt ${shipped}/sysroot/lib/wasm32-emscripten/*)
    foreach(lib ${prebuilt})
        get_filename_component(name ${lib} NAME)
        # The shipped wasm-exception variants come from clang 14, whose landing pads reach
        # libunwind's thread-local context as a plain address: they are built anew.
        if(NOT name MATCHES "-except\\.a$")
            file(CREATE_LINK ${lib} ${libs}/${name} SYMBOLIC)
        endif()
    endforeach()
    execute_process(
        COMMAND env EM_FROZEN_CACHE= EM_COMPILER_WRAPPER=${CMAKE_CURRENT_LIST_DIR}/emscripten_lib_compile.sh
                python3 ${root}/embuilder.py build libc++-mt-except libc++abi-mt-except libunwind-mt-except
        RESULT_VARIABLE failed OUTPUT_QUIET)
    if(failed)
        message(FATAL_ERROR "emscripten's C++ libraries for wasm exceptions did not build")
    endif()
    file(TOUCH ${cache}/dg_seeded.stamp)
endfunction()
