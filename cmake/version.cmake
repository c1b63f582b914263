# The installer's own version, from git when the source is a checkout.
#
# Included from the build, it defines zendrel_version_stamp(target). Run as a script
# (cmake -DSOURCE_DIR=... -DGIT_EXECUTABLE=... -DOUT=... -P version.cmake) at every build, it
# writes the header OUT, and only when its text changes, so that an unchanged checkout rebuilds
# nothing while a new commit or an uncommitted change reaches -version at the next build.

function(_zendrel_describe source_dir git out_var)
  set(_version "0.1.0-0-g0000000")
  if(git AND EXISTS ${source_dir}/.git)
    execute_process(COMMAND ${git} describe --tags --long --dirty
      WORKING_DIRECTORY ${source_dir}
      OUTPUT_VARIABLE _desc OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE _rc ERROR_QUIET)
    if(_rc EQUAL 0 AND _desc)
      string(REGEX REPLACE "^v" "" _version "${_desc}")
    else()
      # No release tag yet: the same form from the first version, the commit count and revision.
      execute_process(COMMAND ${git} rev-list --count HEAD
        WORKING_DIRECTORY ${source_dir}
        OUTPUT_VARIABLE _count OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE _rc_count ERROR_QUIET)
      execute_process(COMMAND ${git} describe --always --abbrev=7 --dirty
        WORKING_DIRECTORY ${source_dir}
        OUTPUT_VARIABLE _rev OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE _rc_rev ERROR_QUIET)
      if(_rc_count EQUAL 0 AND _rc_rev EQUAL 0 AND _count AND _rev)
        set(_version "0.1.0-${_count}-g${_rev}")
      endif()
    endif()
  endif()
  set(${out_var} "${_version}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  _zendrel_describe("${SOURCE_DIR}" "${GIT_EXECUTABLE}" _version)
  set(_text "#define ZENDREL_INSTALLER_VERSION \"${_version}\"\n")
  set(_old "")
  if(EXISTS "${OUT}")
    file(READ "${OUT}" _old)
  endif()
  if(NOT _old STREQUAL _text)
    file(WRITE "${OUT}" "${_text}")
  endif()
  return()
endif()

find_package(Git QUIET)
set(ZENDREL_VERSION_HEADER ${CMAKE_BINARY_DIR}/generated/zendrel_version.h)
_zendrel_describe("${CMAKE_SOURCE_DIR}" "${GIT_EXECUTABLE}" ZENDREL_VERSION)
message(STATUS "installer version ${ZENDREL_VERSION}")

# The stamp is remade at every build; the header is its byproduct, so that the build tool sees
# whether it changed before it recompiles what includes it.
add_custom_target(zendrel_version_stamp_update
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DGIT_EXECUTABLE=${GIT_EXECUTABLE}
    -DOUT=${ZENDREL_VERSION_HEADER} -P ${CMAKE_CURRENT_LIST_FILE}
  BYPRODUCTS ${ZENDREL_VERSION_HEADER}
  COMMENT "Checking the installer version"
  VERBATIM)

# Gives target the header with ZENDREL_INSTALLER_VERSION, kept fresh at every build.
function(zendrel_version_stamp target)
  add_dependencies(${target} zendrel_version_stamp_update)
  target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/generated)
endfunction()
