cmake_minimum_required(VERSION 3.25)
# dgflash builds a set that checks clean and that the device passes; one changed byte in a
# data-ROM block is named by the check; a cut ROM file is refused with its name.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
function(run expect_rc out_var)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc STREQUAL "${expect_rc}")
        message(FATAL_ERROR "${ARGN}\nexited with ${rc}, expected ${expect_rc}:\n${out}${err}")
    endif()
    set(${out_var} "${out}${err}" PARENT_SCOPE)
endfunction()

file(WRITE ${WORK}/boot.code "boot code of the line")
file(WRITE ${WORK}/FONT.DAT "a font payload")
run(0 out ${DGFLASH} build --out ${WORK}/set --boot ${WORK}/boot.code --boot-version TOOL-1.0
    --mf ${WORK}/FONT.DAT)
run(0 out ${DGFLASH} check --boot ${WORK}/set/boot.bin --rom ${WORK}/set/rom.bin --files ${WORK}/set/C)
if(NOT out MATCHES "0 wrong")
    message(FATAL_ERROR "a fresh set should check clean:\n${out}")
endif()

# The device passes the memory test list on the loaded set and shows its boot version.
run(0 out ${DGSIM} --script ${SCRIPT} --fresh --state ${WORK}/state
    --set nand.boot_image=${WORK}/set/boot.bin --set rom.image=${WORK}/set/rom.bin
    --set disk.C=${WORK}/set/C)

# One byte of data set 1, block 1 (ROM 0x100000 + 0x200000 + 0x100), one higher.
math(EXPR at "0x100000 + 0x200000 + 0x100")
file(COPY_FILE ${WORK}/set/rom.bin ${WORK}/set/bad_rom.bin)
execute_process(
    COMMAND sh -c "v=$(od -An -tu1 -j ${at} -N 1 \"$0\"); \
        printf \"$(printf '\\\\%03o' $(( (v + 1) % 256 )))\" | \
        dd of=\"$0\" bs=1 seek=${at} conv=notrunc status=none" ${WORK}/set/bad_rom.bin
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot change a byte of bad_rom.bin")
endif()
run(1 out ${DGFLASH} check --rom ${WORK}/set/bad_rom.bin)
if(NOT out MATCHES "data set 1 block 1 \\(offset 0x200000[^\n]*WRONG" OR NOT out MATCHES "1 wrong")
    message(FATAL_ERROR "the check should name data set 1 block 1:\n${out}")
endif()

# A ROM file cut inside data set 2.
file(SIZE ${WORK}/set/rom.bin size)
math(EXPR cut "${size} - 1000")
execute_process(COMMAND head -c ${cut} ${WORK}/set/rom.bin OUTPUT_FILE ${WORK}/set/cut_rom.bin)
run(2 out ${DGFLASH} check --rom ${WORK}/set/cut_rom.bin)
if(NOT out MATCHES "cut_rom.bin: data set 2: the file ends inside the set")
    message(FATAL_ERROR "a cut ROM should be named:\n${out}")
endif()
run(2 out ${DGSIM} --script ${SCRIPT} --fresh --state ${WORK}/state2
    --set rom.image=${WORK}/set/cut_rom.bin)
if(NOT out MATCHES "cut_rom.bin: data set 2")
    message(FATAL_ERROR "dgsim should refuse a cut ROM by name:\n${out}")
endif()

# Inputs and outputs dgflash refuses by name, each with exit status 2:
#   an empty payload, a FIFO (at once, not waiting for a writer), a sparse file larger than
#   any image (refused before it is read), a name the device's disk cannot hold, two files
#   that are one name on the device, and an output file that cannot be written (/dev/full).
file(WRITE ${WORK}/empty.bin "")
file(MAKE_DIRECTORY ${WORK}/a ${WORK}/b)
file(WRITE ${WORK}/a/TABLE.DAT "one")
file(WRITE ${WORK}/b/table.dat "two")
file(WRITE ${WORK}/TRAIL. "dot")
file(WRITE ${WORK}/A:B "colon")
execute_process(COMMAND mkfifo ${WORK}/fifo.bin)
execute_process(COMMAND truncate -s 1200M ${WORK}/sparse.bin)
file(MAKE_DIRECTORY ${WORK}/full/C)
file(CREATE_LINK /dev/full ${WORK}/full/C/README.TXT SYMBOLIC)
set(refusals
    "build --out ${WORK}/o1 --boot ${WORK}/empty.bin|empty.bin is empty"
    "build --out ${WORK}/o1 --mf ${WORK}/empty.bin|empty.bin is empty"
    "check --rom ${WORK}/fifo.bin|fifo.bin is not a readable file"
    "check --boot ${WORK}/fifo.bin|fifo.bin is not a readable file"
    "build --out ${WORK}/o1 --system ${WORK}/fifo.bin|fifo.bin is not a readable file"
    "check --rom ${WORK}/sparse.bin|sparse.bin is 1258291200 bytes, more than any such image"
    "build --out ${WORK}/o1 --mf ${WORK}/TRAIL.|'TRAIL.' is not a name the device's disk can hold"
    "build --out ${WORK}/o1 --if ${WORK}/A:B|'A:B' is not a name the device's disk can hold"
    "build --out ${WORK}/o1 --mf ${WORK}/a/TABLE.DAT --if ${WORK}/b/table.dat|table.dat: the same name in C:.DIAG as"
    "build --out ${WORK}/full|cannot write ${WORK}/full/C/README.TXT: No space left on device")
foreach(case IN LISTS refusals)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 args)
    list(GET parts 1 pattern)
    separate_arguments(args UNIX_COMMAND "${args}")
    execute_process(COMMAND ${DGFLASH} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                    ERROR_VARIABLE err TIMEOUT 20)
    if(NOT rc STREQUAL "2" OR NOT err MATCHES "${pattern}")
        message(FATAL_ERROR "dgflash ${args}: exit ${rc}, expected 2 and '${pattern}':\n${out}${err}")
    endif()
endforeach()

# More blocks in a set than the device counts: the ROM is read (dgsim loads it too, and the
# device fails its check), and the check names the set as wrong.
math(EXPR at "0x100000 + 64")
file(COPY_FILE ${WORK}/set/rom.bin ${WORK}/set/many_rom.bin)
execute_process(COMMAND sh -c "printf '\\007\\000\\000\\000' | \
    dd of=\"$0\" bs=1 seek=${at} conv=notrunc status=none" ${WORK}/set/many_rom.bin)
run(1 out ${DGFLASH} check --rom ${WORK}/set/many_rom.bin)
if(NOT out MATCHES "data set 1: its record gives 599852 blocks; the device counts at most 32767 WRONG")
    message(FATAL_ERROR "a set of more blocks than the device counts should be named:\n${out}")
endif()
