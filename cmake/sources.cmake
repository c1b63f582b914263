# How a folder's sources reach the build. Folders glob their sources with CONFIGURE_DEPENDS, so
# that a file added to a folder is built by the next `cmake --build` without a build file being
# touched, and zendrel_check_sources_built() fails the configure step (and so that build) for a
# source file that no target takes.

# zendrel_add_library(NAME): a static library of every *.cpp in the current folder.
function(zendrel_add_library name)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${_srcs})
endfunction()

# zendrel_source_outside_targets(FILE...): sources that this build leaves to the other platform
# or compiles by a command of its own, so that the check below knows them.
function(zendrel_source_outside_targets)
  set_property(GLOBAL APPEND PROPERTY ZENDREL_SOURCES_OUTSIDE_TARGETS ${ARGN})
endfunction()

# Every target defined in `dir` and the folders below it.
function(_zendrel_targets dir out)
  get_property(_all DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_d IN LISTS _subdirs)
    _zendrel_targets(${_d} _sub)
    list(APPEND _all ${_sub})
  endforeach()
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

function(_zendrel_target_sources dir out)
  set(_all)
  _zendrel_targets(${dir} _targets)
  foreach(_t IN LISTS _targets)
    get_target_property(_srcs ${_t} SOURCES)
    get_target_property(_base ${_t} SOURCE_DIR)
    if(NOT _srcs)
      continue()
    endif()
    foreach(_s IN LISTS _srcs)
      if(_s MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH _s BASE_DIRECTORY ${_base} NORMALIZE)
      list(APPEND _all ${_s})
    endforeach()
  endforeach()
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

# Called last: every *.cpp under the given folders (relative to the source root) and main.cpp
# must be a source of some target or named by zendrel_source_outside_targets.
function(zendrel_check_sources_built)
  set(_found ${CMAKE_SOURCE_DIR}/main.cpp)
  foreach(_root IN LISTS ARGN)
    file(GLOB_RECURSE _f CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${_root}/*.cpp)
    list(APPEND _found ${_f})
  endforeach()
  _zendrel_target_sources(${CMAKE_SOURCE_DIR} _built)
  get_property(_outside GLOBAL PROPERTY ZENDREL_SOURCES_OUTSIDE_TARGETS)
  list(REMOVE_ITEM _found ${_built} ${_outside})
  if(_found)
    list(JOIN _found "\n  " _list)
    message(FATAL_ERROR "Source files that no target builds (see CONTRIBUTING.md):\n  ${_list}")
  endif()
endfunction()
