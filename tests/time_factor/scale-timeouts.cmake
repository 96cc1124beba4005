# Run by ctest, not by CMake, after every test is declared (see
# CMakeLists.txt): each listed test's TIMEOUT becomes its quiet-machine limit
# times the factor.
#
# Set by hand (or by tools/windows-vm/boot), VORTAFEN_TIME_FACTOR is the
# factor. Unset, each test chooses its own factor from the load as it starts
# (tests/support/time-factor.sh), which this run cannot know yet: these
# limits are only the last word on a test that hangs, so they take twice
# the factor the same rule gives now, at most the rule's bound of 8, and a
# test whose machine grows busier later still gives up by its own waits
# first.
set(factor "$ENV{VORTAFEN_TIME_FACTOR}")
if(factor STREQUAL "")
  set(factor 1)
  if(EXISTS /proc/loadavg)
    file(READ /proc/loadavg loadavg)
    cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
    if(loadavg MATCHES "^([0-9]+)\\.([0-9][0-9])" AND cores GREATER 0)
      # Whole hundredths, CMake's math having no fractions ("1NN - 100"
      # keeps a leading zero from being read as octal).
      math(EXPR factor "2 * (1 + (${CMAKE_MATCH_1} * 100 + 1${CMAKE_MATCH_2} - 100) / ${cores} / 100)")
    endif()
  endif()
  if(factor GREATER 8)
    set(factor 8)
  endif()
elseif(NOT factor MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "VORTAFEN_TIME_FACTOR must be a whole number from 1, not \"${factor}\"")
endif()
if(factor EQUAL 1)
  return()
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
