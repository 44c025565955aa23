# Runs PROGRAM with ARGUMENT and fails unless what it prints equals the committed file EXPECTED; the
# printed text is left in ACTUAL, so that updating the file is copying it.
execute_process(COMMAND ${PROGRAM} ${ARGUMENT} OUTPUT_VARIABLE printed RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${ARGUMENT} exited with ${status}")
endif()
file(WRITE ${ACTUAL} "${printed}")
file(READ ${EXPECTED} committed)
if(NOT printed STREQUAL committed)
  execute_process(COMMAND diff -u ${EXPECTED} ${ACTUAL})
  message(FATAL_ERROR "${EXPECTED} is not what `${ARGUMENT}` prints; regenerate it: cp ${ACTUAL} ${EXPECTED}")
endif()
