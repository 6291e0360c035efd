# Fails when a source file of the project differs from what clang-format makes of it with the
# committed .clang-format. Skipped (status 77) where clang-format is not installed.
find_program(CLANG_FORMAT NAMES clang-format clang-format-14)
if(NOT CLANG_FORMAT)
    message("SKIP: clang-format is not installed (scripts/deps.sh installs it)")
    cmake_language(EXIT 77)
endif()
file(GLOB_RECURSE files
    ${SOURCE_DIR}/app/*.cpp ${SOURCE_DIR}/app/*.h ${SOURCE_DIR}/sim/*.cpp ${SOURCE_DIR}/sim/*.h
    ${SOURCE_DIR}/lib/*.cpp ${SOURCE_DIR}/lib/*.h ${SOURCE_DIR}/tools/*.cpp ${SOURCE_DIR}/tools/*.h
    ${SOURCE_DIR}/test/*.cpp
    ${SOURCE_DIR}/test/*.h ${SOURCE_DIR}/test/*.c ${SOURCE_DIR}/bench/*.cpp)
list(FILTER files EXCLUDE REGEX "/node_modules/") # the web test driver, installed by npm
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${files}
    RESULT_VARIABLE rc ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Not formatted as .clang-format says (run clang-format -i on them):\n${out}")
endif()
