# Regenerates the touch-panel firmware image and compares it with the one in the tree.
execute_process(COMMAND ${GEN} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${GEN} failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${IMAGE} RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
    message(FATAL_ERROR "${IMAGE} is not what ${GEN} writes: regenerate it "
                        "(tpfwgen ${IMAGE} --sum) and put the printed sum in tp_fw_image.h")
endif()
