# The asset tables that executables embed.
#
# zendrel_asset_table(TARGET ITEMS "<asset path>=<file>"... [DEPENDS targets...]) makes a static
# library that defines the table which start-up mounts. The installer links the table of the
# real assets; a test executable may link another one.
set(ZENDREL_ASSETS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/assets_table.cmake)
if(WIN32)
  set(ZENDREL_ASSETS_FORMAT coff)
else()
  set(ZENDREL_ASSETS_FORMAT elf)
endif()

# The versions file is decoded with nlohmann-json, a header-only library. The cross build cannot
# search the host's include folder, so it gets a folder holding only this library.
find_path(ZENDREL_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(_json_dir ${CMAKE_BINARY_DIR}/third_party/include)
if(NOT EXISTS ${_json_dir}/nlohmann)
  file(MAKE_DIRECTORY ${_json_dir})
  file(CREATE_LINK ${ZENDREL_JSON_INCLUDE}/nlohmann ${_json_dir}/nlohmann SYMBOLIC)
endif()
add_library(zendrel_json INTERFACE)
target_include_directories(zendrel_json SYSTEM INTERFACE ${_json_dir})

function(zendrel_asset_table target)
  cmake_parse_arguments(A "" "" "ITEMS;DEPENDS" ${ARGN})
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(_files "")
  foreach(_item IN LISTS A_ITEMS)
    string(FIND "${_item}" "=" _eq)
    math(EXPR _from "${_eq} + 1")
    string(SUBSTRING "${_item}" ${_from} -1 _file)
    list(APPEND _files ${_file})
  endforeach()
  string(JOIN "\n" _text ${A_ITEMS})
  file(CONFIGURE OUTPUT ${_out}/items.txt CONTENT "${_text}\n" @ONLY)
  add_custom_command(
    OUTPUT ${_out}/assets_table.S ${_out}/assets_table.cpp
    COMMAND ${CMAKE_COMMAND} -DITEMS=${_out}/items.txt -DOUT=${_out} -DFORMAT=${ZENDREL_ASSETS_FORMAT}
            -P ${ZENDREL_ASSETS_SCRIPT}
    DEPENDS ${ZENDREL_ASSETS_SCRIPT} ${_out}/items.txt ${_files}
    COMMENT "Generating the asset table ${target}"
    VERBATIM)
  # The assembler reads the files itself, so the object depends on them as well.
  set_source_files_properties(${_out}/assets_table.S PROPERTIES OBJECT_DEPENDS "${_files}")
  add_library(${target} STATIC ${_out}/assets_table.S ${_out}/assets_table.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/lib)
  if(A_DEPENDS)
    add_dependencies(${target} ${A_DEPENDS})
  endif()
endfunction()

# The installer's assets, in the order of their directories' listings. A file comes from the
# build (ZENDREL_GENERATED_ASSETS) or from the source folder of the same name.
set(ZENDREL_ASSET_NAMES
  /assets/internal/installer.ico
  /assets/internal/uninstaller.bat
  /assets/internal/zendrel.ico
  /assets/internal/uninstaller.ico
  /assets/internal/uninstaller.sh
  /assets/internal/installer.exe.manifest
  /assets/windows/zendrel.tar.gz
  /assets/windows/initial.tar.gz
  /assets/windows/versions.json
  /assets/windows/dependency-tree.gv.svg
  /assets/windows/dependency-tree.gv
  /assets/windows/skeleton.tar.gz)

# zendrel_installer_asset_items(OUT [EXCLUDE <asset path>...]): the installer's table items,
# less the excluded assets, for test builds of a damaged installer, which name what they leave
# out. Any other asset that is missing fails the configure step.
function(zendrel_installer_asset_items out)
  cmake_parse_arguments(A "" "" "EXCLUDE" ${ARGN})
  set(_items "")
  foreach(_name IN LISTS ZENDREL_ASSET_NAMES)
    if(_name IN_LIST A_EXCLUDE)
      message(STATUS "A test build of the installer leaves out ${_name} on purpose")
      continue()
    endif()
    set(_file "")
    foreach(_g IN LISTS ZENDREL_GENERATED_ASSETS)
      if(_g MATCHES "^${_name}=(.*)$")
        set(_file ${CMAKE_MATCH_1})
      endif()
    endforeach()
    if(NOT _file AND EXISTS ${CMAKE_SOURCE_DIR}${_name})
      set(_file ${CMAKE_SOURCE_DIR}${_name})
    endif()
    if(_file)
      list(APPEND _items "${_name}=${_file}")
    else()
      # An installer without it would fail only once it had changed an installation.
      message(FATAL_ERROR "asset ${_name} is missing: neither the build makes it nor is ${CMAKE_SOURCE_DIR}${_name} there")
    endif()
  endforeach()
  set(${out} ${_items} PARENT_SCOPE)
endfunction()

function(_zendrel_installer_assets)
  zendrel_installer_asset_items(_items)
  zendrel_asset_table(zendrel_assets ITEMS ${_items} DEPENDS zendrel_archives)
  target_link_libraries(installer PRIVATE zendrel_assets)
endfunction()

# Source assets added later make CMake run again.
file(GLOB _asset_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/internal/* ${CMAKE_SOURCE_DIR}/assets/windows/*)
# Runs once the whole top folder is read, so that the archives' list and the installer exist.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _zendrel_installer_assets)

# zendrel_installer_variant(NAME TABLE): another build of the installer, its sources and
# libraries the same but for the asset table, so that tests run the real start-up on other
# assets. Made once the top folder is read, when the installer's own list is complete.
function(zendrel_installer_variant name table)
  set_property(GLOBAL APPEND PROPERTY ZENDREL_INSTALLER_VARIANTS "${name}=${table}")
endfunction()

function(_zendrel_installer_variants)
  get_property(_variants GLOBAL PROPERTY ZENDREL_INSTALLER_VARIANTS)
  get_target_property(_srcs installer SOURCES)
  get_target_property(_libs installer LINK_LIBRARIES)
  foreach(_v IN LISTS _variants)
    string(REPLACE "=" ";" _v "${_v}")
    list(GET _v 0 _name)
    list(GET _v 1 _table)
    set(_l ${_libs})
    list(TRANSFORM _l REPLACE "^zendrel_assets$" "${_table}")
    add_executable(${_name} ${_srcs})
    target_link_libraries(${_name} PRIVATE ${_l})
    set_target_properties(${_name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/variants)
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _zendrel_installer_variants)
