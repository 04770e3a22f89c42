# The api_reference test. Doxygen checks the members of documented files
# only, so every public header must carry a @file block first; then the
# reference is built with warnings as errors (an undocumented function,
# parameter or return value fails).
#   SOURCE the source folder   OUT the output folder   DOXYGEN the program
file(GLOB headers ${SOURCE}/include/qvlib.h ${SOURCE}/include/qvlib/*.h)
foreach(header ${headers})
  file(READ ${header} text)
  if(NOT text MATCHES "@file")
    message(FATAL_ERROR "${header} has no @file block: Doxygen would skip its functions")
  endif()
endforeach()
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E env QV_DOCS_OUT=${OUT} ${DOXYGEN} docs/Doxyfile
  WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the API reference has warnings (above)")
endif()
