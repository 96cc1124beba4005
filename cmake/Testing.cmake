# Test harness shared by every test folder.
#
# Natively, GoogleTest comes from Debian's libgtest-dev. In the cross builds it
# is compiled from the sources of Debian's googletest package. In the win32
# build every test runs under Wine in a private prefix inside the build tree
# (in the aarch64 build, under qemu-aarch64: CMAKE_CROSSCOMPILING_EMULATOR):
#   - the fixture test "wine.start" makes the prefix once (wineboot --init,
#     then wineserver -w) and starts a persistent wineserver, so that each
#     test's wine start costs about 0.1 s instead of a second;
#   - the fixture test "wine.stop" ends that server after the last test.
# No test ever touches ~/.wine.
enable_testing()

# The cross build's compilers have the win32 thread model, which GoogleTest
# cannot use (cmake/mingw-i686.cmake): targets made after this call, in the
# calling scope, are compiled and linked with the posix model instead.
macro(vortafen_posix_threads)
  if(VORTAFEN_POSIX_THREADS_LAUNCHER)
    foreach(lang C CXX)
      set(CMAKE_${lang}_COMPILER_LAUNCHER "${VORTAFEN_POSIX_THREADS_LAUNCHER}")
      set(CMAKE_${lang}_LINKER_LAUNCHER "${VORTAFEN_POSIX_THREADS_LAUNCHER}")
    endforeach()
  endif()
endmacro()

# The packages' build (VORTAFEN_INSTALL_ONLY, cross-built for arm64 too)
# builds no test and so needs no GoogleTest.
if(CMAKE_CROSSCOMPILING AND NOT VORTAFEN_INSTALL_ONLY)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  block()
    vortafen_posix_threads()
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  endblock()
  # googletest's own CMake files define the GTest:: aliases.
else()
  # Missing on a machine set up only for `make demo`: the top CMakeLists.txt
  # then leaves the tests out.
  find_package(GTest QUIET)
endif()

# Time limits. A test's TIMEOUT is its limit on a quiet native machine, at
# least four times what it takes there; ctest multiplies it by
# VORTAFEN_TIME_FACTOR when that is set (tools/windows-vm/boot sets it under
# software emulation), as the scripts multiply their own waits
# (tests/support/time-factor.sh). tests/time_factor does the multiplying.
set_property(GLOBAL PROPERTY VORTAFEN_TEST_TIMEOUTS "")

# vortafen_scale_timeout(<name>): the test's limit is multiplied by the
# factor. The limit is read when the test's folder is done, so a TIMEOUT set
# after this call counts.
function(vortafen_scale_timeout name)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _vortafen_record_timeout [==[${name}]==])")
endfunction()

function(_vortafen_record_timeout name)
  get_test_property(${name} TIMEOUT seconds)
  if(seconds)
    set_property(GLOBAL APPEND PROPERTY VORTAFEN_TEST_TIMEOUTS "${name}" "${seconds}")
  endif()
endfunction()

if(WIN32)
  set(VORTAFEN_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
  set(VORTAFEN_WINE_ENV
      "WINEPREFIX=${VORTAFEN_WINEPREFIX}"
      "WINEDEBUG=-all"
      "WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=")
  add_test(NAME wine.start COMMAND bash "${PROJECT_SOURCE_DIR}/tests/support/wine-start.sh")
  add_test(NAME wine.stop COMMAND wineserver -k)
  set_tests_properties(wine.start PROPERTIES TIMEOUT 300 FIXTURES_SETUP wine ENVIRONMENT "${VORTAFEN_WINE_ENV}")
  vortafen_scale_timeout(wine.start)
  set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${VORTAFEN_WINE_ENV}")
else()
  set(VORTAFEN_WINE_ENV "")
endif()

# vortafen_add_test(<name> COMMAND <cmd...> [WORKING_DIRECTORY <dir>])
# add_test that, in the cross build, gets the Wine environment and fixture.
# A COMMAND naming a Windows executable target is run through wine by CMake
# itself (CMAKE_CROSSCOMPILING_EMULATOR); scripts that call wine themselves
# find WINEPREFIX and friends in their environment.
function(vortafen_add_test name)
  add_test(NAME ${name} ${ARGN})
  # Nothing here should take minutes on a quiet machine; a hung wine or GUI
  # test must not stall CI.
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  vortafen_scale_timeout(${name})
  if(WIN32)
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "${VORTAFEN_WINE_ENV}"
      FIXTURES_REQUIRED wine)
  endif()
endfunction()

# vortafen_add_gtest(<target> SOURCES <files...> [LIBS <libs...>] [ARGS <args...>])
# One GoogleTest program, run as one ctest test of the same name.
function(vortafen_add_gtest target)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gtest)
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
  vortafen_add_test(${target} COMMAND ${target} ${T_ARGS})
endfunction()
