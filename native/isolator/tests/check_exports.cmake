# Fails when the dynamic symbols libsilq.so defines differ from the functions
# silq.h declares with SILQ_API.
#   cmake -DLIBRARY=libsilq.so -DHEADER=silq.h -DNM=nm -P check_exports.cmake

foreach(var LIBRARY HEADER NM)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "check_exports: ${var} not given")
  endif()
endforeach()

file(READ "${HEADER}" header)
string(REGEX MATCHALL "\nSILQ_API[^;(]*[ *]([a-z_0-9]+)\\(" declarations "${header}")
set(expected "")
foreach(declaration IN LISTS declarations)
  string(REGEX REPLACE ".*[ *]([a-z_0-9]+)\\($" "\\1" name "${declaration}")
  list(APPEND expected "${name}")
endforeach()
list(SORT expected)
list(LENGTH expected expected_count)
if(expected_count EQUAL 0)
  message(FATAL_ERROR "check_exports: no SILQ_API declarations found in ${HEADER}")
endif()

execute_process(
  COMMAND "${NM}" -D --defined-only --format=posix "${LIBRARY}"
  OUTPUT_VARIABLE nm_output
  RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "check_exports: ${NM} failed on ${LIBRARY}")
endif()

set(exported "")
string(REPLACE "\n" ";" lines "${nm_output}")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  # POSIX format: "name type [value [size]]"; version nodes show as type A.
  string(REGEX MATCH "^([^ ]+) ([A-Za-z])" _ "${line}")
  set(name "${CMAKE_MATCH_1}")
  set(type "${CMAKE_MATCH_2}")
  if(type STREQUAL "A")
    continue()
  endif()
  string(REGEX REPLACE "@.*$" "" name "${name}")
  list(APPEND exported "${name}")
endforeach()
list(REMOVE_DUPLICATES exported)
list(SORT exported)

set(extra ${exported})
list(REMOVE_ITEM extra ${expected})
set(missing ${expected})
list(REMOVE_ITEM missing ${exported})

if(extra OR missing)
  message(FATAL_ERROR "check_exports: ${LIBRARY} exports differ from ${HEADER}\n"
                      "  exported but not declared: ${extra}\n"
                      "  declared but not exported: ${missing}")
endif()
message(STATUS "check_exports: ${expected_count} symbols, all declared: ${exported}")
