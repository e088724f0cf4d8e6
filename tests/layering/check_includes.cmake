# The bottom floor of the converter includes nothing above it, and no module below
# the driver includes the driver's header. Run with
#   cmake -DSOURCE_DIR=<converter folder> -P check_includes.cmake
# Fails with one line for each include that breaks the rule.

# The bottom floor: the RTF output, diagnostics, program-wide variables, the reader,
# the brace stack, the string helpers, TeX's units, the group scanner, the
# named-integer table and what a signal undoes.
set(GROUND
    base/output base/diagnostics base/globals base/util base/dimension base/scan
    base/escape base/signals input/parser input/stack defs/named_table)
# Headers the bottom floor may include besides its own: generated build settings.
set(ALLOWED buildconfig.h)
foreach(room IN LISTS GROUND)
  list(APPEND ALLOWED ${room}.h)
endforeach()

set(faults "")
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
foreach(file IN LISTS sources)
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  string(REGEX REPLACE "\\.(cpp|h)$" "" room ${file})
  list(FIND GROUND ${room} ground_index)
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    if(NOT ground_index EQUAL -1)
      list(FIND ALLOWED ${header} allowed_index)
      if(allowed_index EQUAL -1)
        string(APPEND faults "${file} is on the bottom floor but includes ${header}\n")
      endif()
    endif()
    if(header STREQUAL "driver/main.h" AND NOT room MATCHES "^driver/(main|entry)$")
      string(APPEND faults "${file} includes driver/main.h, the top of the house\n")
    endif()
  endforeach()
endforeach()

list(LENGTH sources count)
if(count EQUAL 0)
  message(FATAL_ERROR "no sources found under ${SOURCE_DIR}")
endif()
if(faults)
  message(FATAL_ERROR "${faults}")
endif()
