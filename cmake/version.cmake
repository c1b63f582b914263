# The installer's own version, from git when the source is a checkout.
set(ZENDREL_VERSION "0.1.0-0-g0000000")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --long --dirty
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE _desc OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _rc ERROR_QUIET)
  if(_rc EQUAL 0 AND _desc)
    string(REGEX REPLACE "^v" "" ZENDREL_VERSION "${_desc}")
  endif()
endif()
message(STATUS "installer version ${ZENDREL_VERSION}")
