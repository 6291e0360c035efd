# Turns a data file into a C++ source that defines it as a constexpr byte array, at build time:
#   cmake -DIN=file.bin -DOUT=file.cpp -DHEADER=dir/name.h -DNAME=Array -DSIZE=kSize
#         [-DSUM=kSum -DSUM_OF=Function] -P EmbedBytes.cmake
# HEADER declares NAME (extern const uint8_t NAME[SIZE]) and SIZE. With SUM, the source also
# asserts at compile time that SUM_OF (NAME, SIZE) equals SUM, so that the build fails when the
# file and the constant next to it disagree.
file(SIZE ${IN} size)
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line.
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
get_filename_component(source ${IN} NAME)
set(text "// Generated at build time from ${source} by cmake/EmbedBytes.cmake; do not edit.\n")
string(APPEND text "#include \"${HEADER}\"\n\n")
string(APPEND text "static_assert(${SIZE} == ${size}, \"${source} is not ${SIZE} bytes long\");\n\n")
string(APPEND text "constexpr uint8_t ${NAME}[${SIZE}] = {\n    ${bytes}\n};\n")
if(SUM)
    string(APPEND text "\nstatic_assert(${SUM_OF}(${NAME}, ${SIZE}) == ${SUM},\n")
    string(APPEND text "              \"the byte sum of ${source} is not ${SUM}: put the sum that \"\n")
    string(APPEND text "              \"the generator prints next to the image\");\n")
endif()
file(WRITE ${OUT} "${text}")
