# The three archives that the installer carries, made from assets/src/ at build time.
#
# ZENDREL_GENERATED_ASSETS lists them as "<asset path>=<file>" for the asset table; the target
# zendrel_archives makes them. The runtime archive is the stand-in runtime with the stand-in
# agent, unless ZENDREL_RUNTIME_ARCHIVE names a product's real one. Both builds make identical
# bytes: the stand-in agent is always a Windows program from the cross compiler, and the
# archives have fixed owners, modes and times.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(ZENDREL_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix REQUIRED)
set(ZENDREL_RUNTIME_ARCHIVE "" CACHE FILEPATH
  "A product's runtime archive (gzip-compressed tar) to embed instead of the stand-in runtime")

set(_src ${CMAKE_SOURCE_DIR}/assets/src)
set(_out ${CMAKE_BINARY_DIR}/assets/windows)
set(_packer ${CMAKE_SOURCE_DIR}/scripts/make_archive.py)
set(ZENDREL_STANDIN_EXE ${CMAKE_BINARY_DIR}/tools/standin/zendrel.exe)
set(ZENDREL_STANDIN_FLAGS -std=c++20 -O2 -static -s -Wl,--no-insert-timestamp)

# _zendrel_archive(NAME FOLDER [ARGS packer-arguments...] [DEPENDS files...])
function(_zendrel_archive name folder)
  cmake_parse_arguments(A "" "" "ARGS;DEPENDS" ${ARGN})
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${_src}/${folder}/*)
  add_custom_command(
    OUTPUT ${_out}/${name}
    COMMAND ${Python3_EXECUTABLE} ${_packer} --output ${_out}/${name} ${A_ARGS} ${_src}/${folder}
    DEPENDS ${_packer} ${_files} ${A_DEPENDS}
    COMMENT "Packing ${name}"
    VERBATIM)
endfunction()

_zendrel_archive(skeleton.tar.gz skeleton)
_zendrel_archive(initial.tar.gz initial)

zendrel_source_outside_targets(${CMAKE_SOURCE_DIR}/tools/standin/zendrel_standin.cpp)
add_custom_command(
  OUTPUT ${ZENDREL_STANDIN_EXE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tools/standin
  COMMAND ${ZENDREL_MINGW_CXX} ${ZENDREL_STANDIN_FLAGS}
          -o ${ZENDREL_STANDIN_EXE} ${CMAKE_SOURCE_DIR}/tools/standin/zendrel_standin.cpp
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/standin/zendrel_standin.cpp ${CMAKE_SOURCE_DIR}/tools/standin/command_line.h
  COMMENT "Building the stand-in zendrel.exe"
  VERBATIM)

if(ZENDREL_RUNTIME_ARCHIVE)
  get_filename_component(ZENDREL_RUNTIME_ARCHIVE "${ZENDREL_RUNTIME_ARCHIVE}" ABSOLUTE)
  if(NOT EXISTS ${ZENDREL_RUNTIME_ARCHIVE})
    message(FATAL_ERROR "ZENDREL_RUNTIME_ARCHIVE: ${ZENDREL_RUNTIME_ARCHIVE} does not exist")
  endif()
  set(_runtime ${ZENDREL_RUNTIME_ARCHIVE})
  set(_runtime_outputs "")
  message(STATUS "runtime archive ${ZENDREL_RUNTIME_ARCHIVE}")
else()
  _zendrel_archive(zendrel.tar.gz runtime
    ARGS --no-dirs --add Scripts/zendrel.exe=${ZENDREL_STANDIN_EXE}
    DEPENDS ${ZENDREL_STANDIN_EXE})
  set(_runtime ${_out}/zendrel.tar.gz)
  set(_runtime_outputs ${_runtime})
endif()

set(ZENDREL_GENERATED_ASSETS
  /assets/windows/zendrel.tar.gz=${_runtime}
  /assets/windows/initial.tar.gz=${_out}/initial.tar.gz
  /assets/windows/skeleton.tar.gz=${_out}/skeleton.tar.gz)
add_custom_target(zendrel_archives ALL
  DEPENDS ${_out}/skeleton.tar.gz ${_out}/initial.tar.gz ${_runtime_outputs})

# The executable's icon and manifest resources are files that the resource script names.
set_source_files_properties(${CMAKE_SOURCE_DIR}/assets/installer.rc PROPERTIES OBJECT_DEPENDS
  "${CMAKE_SOURCE_DIR}/assets/internal/installer.ico;${CMAKE_SOURCE_DIR}/assets/internal/installer.exe.manifest")
