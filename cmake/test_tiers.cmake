# Every test is in one tier, a ctest label, so that a change is checked in under a minute and the long runs
# are left to `make test` and CI:
#   unit        quick, and the same on a busy machine: no emulator but our own, no window, no browser, no
#               whole show. `make check` builds the target unit_tests and runs these (ctest -L '^unit$').
#   whole_show  the whole show or other long work on the CPU alone: golden fingerprints, release archives.
#   realtime    against the wall clock (DOSBox, Bochs, QEMU and KVM, a window on Xvfb, Chromium): one at a
#               time (RUN_SERIAL), because other tests running beside them make them stutter.
# Tests are registered with discover_gtests and set_tests_tier only: at the end of the configure, a test
# registered any other way stops it with the test's name.
include_guard(GLOBAL)
include(GoogleTest)

# The unit tier's test programs and what they run: all that `make check` builds.
add_custom_target(unit_tests)

function(_test_tier_properties out tier timeout)
  if(NOT tier MATCHES "^(unit|whole_show|realtime)$")
    message(FATAL_ERROR "'${tier}' is no test tier: unit, whole_show or realtime (cmake/test_tiers.cmake)")
  endif()
  set(properties LABELS ${tier})
  if(tier STREQUAL "realtime")
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  if(timeout)
    list(APPEND properties TIMEOUT ${timeout})
  endif()
  set(${out} ${properties} PARENT_SCOPE)
endfunction()

function(_discover_gtests_in_tier target tier filter)
  _test_tier_properties(properties ${tier} "${ARGN}")
  if(filter)
    set(filter TEST_FILTER ${filter})
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${filter} PROPERTIES ${properties})
  get_property(include_files DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  list(GET include_files -1 newest)
  set_property(GLOBAL APPEND PROPERTY tiered_test_include_files ${newest})
  if(tier STREQUAL "unit")
    add_dependencies(unit_tests ${target})
  endif()
endfunction()

# discover_gtests(<target> TIER <tier> [TIMEOUT <seconds>] [EXCEPT <tier> <gtest pattern>...])
# The target's tests, in TIER with TIMEOUT; those a pattern names ("Suite.*", "Suite.Test") in the EXCEPT
# tier instead, without a timeout of their own.
function(discover_gtests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIER;TIMEOUT" "EXCEPT")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_TIER)
    message(FATAL_ERROR "discover_gtests(${target} ...) takes TIER <tier> [TIMEOUT <seconds>] "
                        "[EXCEPT <tier> <pattern>...]")
  endif()
  if(NOT arg_EXCEPT)
    _discover_gtests_in_tier(${target} ${arg_TIER} "" ${arg_TIMEOUT})
    return()
  endif()
  list(POP_FRONT arg_EXCEPT except_tier)
  if(NOT arg_EXCEPT)
    message(FATAL_ERROR "discover_gtests(${target} ...): EXCEPT ${except_tier} names no tests")
  endif()
  # One gtest filter and its complement: each test lands in exactly one tier.
  list(JOIN arg_EXCEPT ":" patterns)
  _discover_gtests_in_tier(${target} ${except_tier} "${patterns}")
  _discover_gtests_in_tier(${target} ${arg_TIER} "-${patterns}" ${arg_TIMEOUT})
endfunction()

# set_tests_tier(<test>... TIER <tier> [TIMEOUT <seconds>]), for tests made with add_test. A unit test that
# runs something the build makes adds its target to unit_tests.
function(set_tests_tier)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TIER;TIMEOUT" "")
  if(NOT arg_UNPARSED_ARGUMENTS OR NOT arg_TIER)
    message(FATAL_ERROR "set_tests_tier takes <test>... TIER <tier> [TIMEOUT <seconds>]")
  endif()
  _test_tier_properties(properties ${arg_TIER} "${arg_TIMEOUT}")
  set_tests_properties(${arg_UNPARSED_ARGUMENTS} PROPERTIES ${properties})
  set_property(GLOBAL APPEND PROPERTY tiered_tests ${arg_UNPARSED_ARGUMENTS})
endfunction()

# A test without a tier runs in `make test` alone, and one that runs in real time runs beside others.
function(_check_every_test_has_a_tier)
  get_property(tiered_tests GLOBAL PROPERTY tiered_tests)
  get_property(tiered_test_include_files GLOBAL PROPERTY tiered_test_include_files)
  set(untiered)
  set(folders ${CMAKE_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    get_property(tests DIRECTORY ${folder} PROPERTY TESTS)
    get_property(include_files DIRECTORY ${folder} PROPERTY TEST_INCLUDE_FILES)
    list(APPEND folders ${subfolders})
    foreach(test IN LISTS tests)
      if(NOT test IN_LIST tiered_tests)
        list(APPEND untiered "  ${test} (${folder})")
      endif()
    endforeach()
    foreach(include_file IN LISTS include_files)
      if(NOT include_file IN_LIST tiered_test_include_files)
        list(APPEND untiered "  the tests ${include_file} adds (${folder})")
      endif()
    endforeach()
  endwhile()
  if(untiered)
    list(JOIN untiered "\n" untiered)
    message(FATAL_ERROR "Tests without a tier (register them with discover_gtests or set_tests_tier, "
                        "cmake/test_tiers.cmake):\n${untiered}")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _check_every_test_has_a_tier)
