# Run by ctest, not by CMake, after every test is declared (see
# CMakeLists.txt): each listed test's TIMEOUT becomes its quiet-machine limit
# times VORTAFEN_TIME_FACTOR. Unset, the factor is 1 and the limits stay as
# configured.
set(factor "$ENV{VORTAFEN_TIME_FACTOR}")
if(factor STREQUAL "")
  return()
endif()
if(NOT factor MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "VORTAFEN_TIME_FACTOR must be a whole number from 1, not \"${factor}\"")
endif()
set(name "")
foreach(item IN LISTS vortafen_test_timeouts)
  if(name STREQUAL "")
    set(name "${item}")
  else()
    math(EXPR seconds "${item} * ${factor}")
    set_tests_properties("${name}" PROPERTIES TIMEOUT ${seconds})
    set(name "")
  endif()
endforeach()
