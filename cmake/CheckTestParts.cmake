# Fails when a row of a Qt Test program that is registered in parts is in
# none of them: it would never run. Usage:
#   cmake -DPROGRAM=<test program> -DPARTS=<file, one part a line> -P CheckTestParts.cmake
# A part is the program's arguments joined by "|": functions, or
# function:row.
cmake_minimum_required(VERSION 3.25)

file(STRINGS "${PARTS}" parts)
set(named "")
foreach(part IN LISTS parts)
  string(REPLACE "|" ";" arguments "${part}")
  list(APPEND named ${arguments})
endforeach()

# The list needs no display. Sanitizer reports are the tests' to give, not
# the list's.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen "ASAN_OPTIONS=detect_leaks=0:intercept_tls_get_addr=0"
    TSAN_OPTIONS=exitcode=0 "${PROGRAM}" -datatags
  OUTPUT_VARIABLE listed
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} -datatags failed (${result}):\n${errors}")
endif()

# Each line: "<class> <function>" or "<class> <function> <row>".
string(REPLACE ";" "\\;" listed "${listed}")
string(REPLACE "\n" ";" lines "${listed}")
set(missing "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[^ ]+ ([^ ]+)( (.*))?$")
    continue()
  endif()
  set(function "${CMAKE_MATCH_1}")
  set(row "${CMAKE_MATCH_3}")
  if(function IN_LIST named OR (NOT row STREQUAL "" AND "${function}:${row}" IN_LIST named))
    continue()
  endif()
  if(row STREQUAL "")
    list(APPEND missing "${function}")
  else()
    list(APPEND missing "${function}:${row}")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "${PROGRAM}: in no part of its PARTS (tests/.../CMakeLists.txt), so never run:\n  ${missing}")
endif()
