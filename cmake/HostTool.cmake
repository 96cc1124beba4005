# Generators in tools/ run on the build machine, also in the cross build, so
# they are compiled with the host's own compiler rather than as CMake targets
# of the current toolchain.
#
#   vortafen_host_tool(<name> SOURCES <files...>)
#
# defines a target <name> and the cache variable VORTAFEN_TOOL_<name>, the path
# of the built program, for add_custom_command(COMMAND ...) anywhere in the tree.
find_program(VORTAFEN_HOST_CXX NAMES g++ c++ REQUIRED)

function(vortafen_host_tool name)
  cmake_parse_arguments(T "" "" "SOURCES" ${ARGN})
  set(out "${CMAKE_CURRENT_BINARY_DIR}/host/${name}")
  file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/host")
  set(sources "")
  foreach(s IN LISTS T_SOURCES)
    get_filename_component(abs "${s}" ABSOLUTE)
    list(APPEND sources "${abs}")
  endforeach()
  add_custom_command(
    OUTPUT "${out}"
    COMMAND "${VORTAFEN_HOST_CXX}" -std=c++17 -O2 -ffp-contract=off -Wall -Wextra
            -I "${PROJECT_SOURCE_DIR}" -MD -MF "${out}.d" -o "${out}" ${sources}
    DEPENDS ${sources}
    DEPFILE "${out}.d"
    COMMENT "Building host tool ${name}"
    VERBATIM)
  add_custom_target(${name} DEPENDS "${out}")
  set(VORTAFEN_TOOL_${name} "${out}" CACHE INTERNAL "host tool ${name}")
endfunction()
