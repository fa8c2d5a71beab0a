# Run after a test program is built: lists its tests and writes one CTest test per
# suite, so that a sanitized program starts once per suite rather than once per test
# (the start-up is most of a short test's cost). Tests matching SERIAL (GoogleTest
# filter globs separated by ':') are kept one per CTest test and run alone.
# CTest tests are named <PROGRAM>.<Suite> (<PROGRAM>.<Suite>.<Test> when serial):
# two programs may have suites of the same name.
#   cmake -D PROGRAM=... -D EXE=... -D OUT=... -D SERIAL=... -D TIMEOUT=... -P GTestSuites.cmake
cmake_policy(VERSION 3.25)
execute_process(COMMAND "${EXE}" --gtest_list_tests
                OUTPUT_VARIABLE _out RESULT_VARIABLE _rc TIMEOUT 60)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${_rc})")
endif()

set(_serial_re "")
if(SERIAL)
  string(REPLACE ":" ";" _globs "${SERIAL}")
  foreach(_g IN LISTS _globs)
    string(REGEX REPLACE "([][.+^$(){}|\\\\])" "\\\\\\1" _r "${_g}")
    string(REPLACE "*" ".*" _r "${_r}")
    string(REPLACE "?" "." _r "${_r}")
    list(APPEND _serial_re "^${_r}$")
  endforeach()
endif()

string(REPLACE "\n" ";" _lines "${_out}")
set(_suites "")
set(_serial_tests "")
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
    set(_is_serial FALSE)
    foreach(_r IN LISTS _serial_re)
      if(_name MATCHES "${_r}")
        set(_is_serial TRUE)
      endif()
    endforeach()
    if(_is_serial)
      list(APPEND _serial_tests "${_name}")
    elseif(NOT _suite IN_LIST _suites)
      list(APPEND _suites "${_suite}")
    endif()
  endif()
endforeach()

set(_neg "")
if(SERIAL)
  set(_neg "-${SERIAL}")
endif()
set(_text "")
foreach(_s IN LISTS _suites)
  string(APPEND _text "add_test([==[${PROGRAM}.${_s}]==] [==[${EXE}]==] [==[--gtest_filter=${_s}.*${_neg}]==])\n"
         "set_tests_properties([==[${PROGRAM}.${_s}]==] PROPERTIES TIMEOUT ${TIMEOUT})\n")
endforeach()
foreach(_t IN LISTS _serial_tests)
  string(APPEND _text "add_test([==[${PROGRAM}.${_t}]==] [==[${EXE}]==] [==[--gtest_filter=${_t}]==])\n"
         "set_tests_properties([==[${PROGRAM}.${_t}]==] PROPERTIES TIMEOUT ${TIMEOUT} RUN_SERIAL TRUE)\n")
endforeach()
file(WRITE "${OUT}" "${_text}")
