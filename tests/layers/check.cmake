# Runs the layer check on one file as a file of the console layer and
# compares the verdict with EXPECT (refused or kept), the file named in a refusal.
set(rules ${WORK}/rules.cmake)
file(WRITE ${rules} "set(LAYER console)\nset(FILES \"${FILE}\")\nset(STANDARD_ONLY ON)\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DRULES=${rules} -P ${CHECK} RESULT_VARIABLE status ERROR_VARIABLE report)
if(EXPECT STREQUAL "refused")
  if(status EQUAL 0 OR NOT report MATCHES "reach beyond" OR NOT report MATCHES "${FILE}")
    message(FATAL_ERROR "the layer check let ${FILE} through (status ${status}):\n${report}")
  endif()
elseif(NOT status EQUAL 0)
  message(FATAL_ERROR "the layer check refused ${FILE}:\n${report}")
endif()
