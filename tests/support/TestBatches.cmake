# Included by CTest for a headless test program (the file brivota_headless_tests writes sets the
# inputs below): lists the program's tests and adds them to CTest in batches, each batch one
# process running its tests in their order. Starting a test program (and under the sanitizers,
# checking its memory as it ends) costs more than most tests, and once per test it was most of a
# suite's time. Tests on a real JACK server each run alone, in a process of their own: under a
# full parallel load the server reports late cycles, in which JACK drops MIDI. Growth tests (a
# suite named ...Growth: support/LinearGrowth.h) take tens of seconds each: each runs in a process
# of its own, started first, so that no batch holds several of them one after another and none
# is a run's last minutes. A sanitizer's build runs them small and untimed, in the batches.
#
#   _program   the test program         _prefix   the batches' names: <prefix>.<i>of<n>
#   _runner    what runs it (or empty)  _batch    tests per batch at most (1: one test each)
#   _labels    CTest labels             _env      the tests' environment
#   _timeout   seconds a batch may run  _growthAlone  growth tests each in a process of its own

if(NOT EXISTS "${_program}")
  add_test("${_prefix}_NOT_BUILT" "${_prefix}_NOT_BUILT")
  return()
endif()

# Listing needs no display (an inherited one may be a test's X server that has gone), and no leak
# check as the sanitized program ends: CTest lists every program before it runs anything.
foreach(_variable DISPLAY ASAN_OPTIONS)
  set(_had${_variable} FALSE)
  if(DEFINED ENV{${_variable}})
    set(_had${_variable} TRUE)
    set(_saved${_variable} "$ENV{${_variable}}")
  endif()
endforeach()
set(ENV{DISPLAY} none)
set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:detect_leaks=0")
execute_process(COMMAND "${_program}" --gtest_list_tests
                OUTPUT_VARIABLE _listing ERROR_VARIABLE _listingErrors RESULT_VARIABLE _listed TIMEOUT 120)
foreach(_variable DISPLAY ASAN_OPTIONS)
  if(_had${_variable})
    set(ENV{${_variable}} "${_saved${_variable}}")
  else()
    unset(ENV{${_variable}})
  endif()
endforeach()
if(NOT _listed EQUAL 0)
  # Shows as a failed test with the reason, instead of tests silently missing.
  add_test("${_prefix}_NOT_LISTED" "${_program}" --gtest_list_tests)
  return()
endif()

# "Suite." lines, then "  Test" lines (a parameterised one followed by "  # GetParam() = ...").
string(REPLACE ";" "," _listing "${_listing}")
string(REPLACE "\n" ";" _lines "${_listing}")
set(_suite "")
set(_alone "")
set(_growth "")
set(_batched "")
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*\\.)")
    set(_suite "${CMAKE_MATCH_1}")
  elseif(_line MATCHES "^  ([A-Za-z_][A-Za-z0-9_/]*)" AND NOT _suite STREQUAL "")
    set(_name "${_suite}${CMAKE_MATCH_1}")
    if(_name MATCHES "Jack")
      list(APPEND _alone "${_name}")
    elseif(_growthAlone AND _suite MATCHES "Growth\\.$")
      list(APPEND _growth "${_name}")
    else()
      list(APPEND _batched "${_name}")
    endif()
  endif()
endforeach()

foreach(_name IN LISTS _alone)
  add_test("${_name}" ${_runner} "${_program}" "--gtest_filter=${_name}")
  set_tests_properties("${_name}" PROPERTIES RUN_SERIAL TRUE LABELS "${_labels}" ENVIRONMENT "${_env}"
                                             TIMEOUT ${_timeout})
endforeach()

# Their cost before any run has been timed (as on CI): above the GUI programs' (1000 and more).
foreach(_name IN LISTS _growth)
  add_test("${_name}" ${_runner} "${_program}" "--gtest_filter=${_name}")
  set_tests_properties("${_name}" PROPERTIES LABELS "${_labels};growth" ENVIRONMENT "${_env}" TIMEOUT ${_timeout}
                                             COST 5000)
endforeach()

list(LENGTH _batched _total)
if(_total EQUAL 0)
  return()
endif()
math(EXPR _count "(${_total} + ${_batch} - 1) / ${_batch}")
set(_index 0)
while(_index LESS _count)
  # Contiguous slices of nearly equal size, in the program's order.
  math(EXPR _first "${_index} * ${_total} / ${_count}")
  math(EXPR _end "(${_index} + 1) * ${_total} / ${_count}")
  math(EXPR _length "${_end} - ${_first}")
  list(SUBLIST _batched ${_first} ${_length} _slice)
  list(JOIN _slice ":" _filter)
  math(EXPR _index "${_index} + 1")
  set(_name "${_prefix}.${_index}of${_count}")
  add_test("${_name}" ${_runner} "${_program}" "--gtest_filter=${_filter}")
  set_tests_properties("${_name}" PROPERTIES LABELS "${_labels}" ENVIRONMENT "${_env}" TIMEOUT ${_timeout})
endwhile()
