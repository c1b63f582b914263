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
  else()
    # No release tag yet: the same form from the first version, the commit count and revision.
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      OUTPUT_VARIABLE _count OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE _rc_count ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} describe --always --abbrev=7 --dirty
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      OUTPUT_VARIABLE _rev OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE _rc_rev ERROR_QUIET)
    if(_rc_count EQUAL 0 AND _rc_rev EQUAL 0 AND _count AND _rev)
      set(ZENDREL_VERSION "0.1.0-${_count}-g${_rev}")
    endif()
  endif()
endif()
message(STATUS "installer version ${ZENDREL_VERSION}")
