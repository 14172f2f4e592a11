# Runs the tool for its manual page and completion script: cmake -P with
# TOOL, MANUAL and COMPLETION set.
execute_process(COMMAND ${TOOL} --man OUTPUT_FILE ${MANUAL} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} --man failed: ${status}")
endif()
execute_process(COMMAND ${TOOL} --completion bash OUTPUT_FILE ${COMPLETION} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} --completion bash failed: ${status}")
endif()
