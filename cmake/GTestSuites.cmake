# Run after a test program is built: lists its tests and writes one CTest test per
# suite, so that a sanitized program starts once per suite rather than once per test
# (the start-up is most of a short test's cost).
#   SERIAL  tests kept one per CTest test and run alone (they use the X server's
#           pointer, focus or clipboard);
#   SPLIT   tests kept one per CTest test that run beside the others: the long suites,
#           so that no single entry bounds a parallel run; they carry a cost, so that
#           a tree that has never run its tests starts them first;
#   HEAVY   tests that keep about two processors busy: the entry holding one reserves
#           two of ctest's -j slots.
# Each is a list of GoogleTest filter globs separated by ':'.
# CTest tests are named <PROGRAM>.<Suite> (<PROGRAM>.<Suite>.<Test> when serial or
# split): two programs may have suites of the same name.
#   cmake -D PROGRAM=... -D EXE=... -D OUT=... -D SERIAL=... -D SPLIT=... -D HEAVY=...
#         -D TIMEOUT=... -P GTestSuites.cmake
cmake_policy(VERSION 3.25)
execute_process(COMMAND "${EXE}" --gtest_list_tests
                OUTPUT_VARIABLE _out RESULT_VARIABLE _rc TIMEOUT 60)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${_rc})")
endif()

# GoogleTest filter globs as regular expressions, in the variable named by OUT_VAR.
function(_globs_to_regexes globs out_var)
  set(_res "")
  if(globs)
    string(REPLACE ":" ";" _globs "${globs}")
    foreach(_g IN LISTS _globs)
      string(REGEX REPLACE "([][.+^$(){}|\\\\])" "\\\\\\1" _r "${_g}")
      string(REPLACE "*" ".*" _r "${_r}")
      string(REPLACE "?" "." _r "${_r}")
      list(APPEND _res "^${_r}$")
    endforeach()
  endif()
  set(${out_var} "${_res}" PARENT_SCOPE)
endfunction()
_globs_to_regexes("${SERIAL}" _serial_re)
_globs_to_regexes("${SPLIT}" _split_re)
_globs_to_regexes("${HEAVY}" _heavy_re)

function(_matches name regexes out_var)
  set(_m FALSE)
  foreach(_r IN LISTS regexes)
    if(name MATCHES "${_r}")
      set(_m TRUE)
      break()
    endif()
  endforeach()
  set(${out_var} ${_m} PARENT_SCOPE)
endfunction()

string(REPLACE "\n" ";" _lines "${_out}")
set(_suites "")
set(_heavy_suites "")
set(_serial_tests "")
set(_split_tests "")
set(_suite "")
foreach(_line IN LISTS _lines)
  string(REGEX REPLACE "[ ]*#.*$" "" _line "${_line}")
  if(_line MATCHES "^[^ ].*\\.$")
    string(REGEX REPLACE "\\.$" "" _suite "${_line}")
  elseif(_line MATCHES "^  ([^ ]+)$" AND _suite)
    set(_name "${_suite}.${CMAKE_MATCH_1}")
    if(_name MATCHES "^DISABLED_|\\.DISABLED_")
      continue()
    endif()
    _matches("${_name}" "${_serial_re}" _is_serial)
    _matches("${_name}" "${_split_re}" _is_split)
    _matches("${_name}" "${_heavy_re}" _is_heavy)
    if(_is_serial)
      list(APPEND _serial_tests "${_name}")
    elseif(_is_split)
      list(APPEND _split_tests "${_name}")
      if(_is_heavy)
        list(APPEND _heavy_suites "${_name}")
      endif()
    else()
      if(NOT _suite IN_LIST _suites)
        list(APPEND _suites "${_suite}")
      endif()
      if(_is_heavy AND NOT _suite IN_LIST _heavy_suites)
        list(APPEND _heavy_suites "${_suite}")
      endif()
    endif()
  endif()
endforeach()

# A suite's entry runs what the serial and split entries do not.
set(_neg "")
foreach(_g IN ITEMS ${SERIAL} ${SPLIT})
  if(_g)
    string(APPEND _neg ":${_g}")
  endif()
endforeach()
if(_neg)
  string(REGEX REPLACE "^:" "-" _neg "${_neg}")
endif()

set(_text "")
function(_entry name filter props)
  if(name IN_LIST _heavy_suites)
    string(APPEND props " PROCESSORS 2")
  endif()
  string(APPEND _text "add_test([==[${PROGRAM}.${name}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n"
         "set_tests_properties([==[${PROGRAM}.${name}]==] PROPERTIES TIMEOUT ${TIMEOUT}${props})\n")
  set(_text "${_text}" PARENT_SCOPE)
endfunction()
foreach(_s IN LISTS _suites)
  _entry("${_s}" "${_s}.*${_neg}" "")
endforeach()
foreach(_t IN LISTS _split_tests)
  _entry("${_t}" "${_t}" " COST 100")
endforeach()
foreach(_t IN LISTS _serial_tests)
  _entry("${_t}" "${_t}" " RUN_SERIAL TRUE")
endforeach()
file(WRITE "${OUT}" "${_text}")
