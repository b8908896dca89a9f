# Reads a built korvane.dll as MATLAB would meet it:
#   cmake -DOBJDUMP=... -DWINDRES=... -DMODULE=korvane.dll -P check_module_file.cmake
# Its export table must be exactly _mexFunction, it may import only from the
# host's libmx.dll and libmex.dll and from Windows' KERNEL32.dll and msvcrt.dll,
# it must carry the string resources 100 and 101, and its floating-point math
# must be the x87 unit's, whose state the module resets.
foreach(variable OBJDUMP WINDRES MODULE)
  if(NOT ${variable})
    message(FATAL_ERROR "check_module_file: ${variable} not given")
  endif()
endforeach()
set(failures "")

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/pe_file.cmake)
korvane_read_pe(${OBJDUMP} ${MODULE} format exports imports)
if(NOT exports STREQUAL "_mexFunction")
  string(APPEND failures "exports are [${exports}], not exactly [_mexFunction]\n")
endif()

set(allowed KERNEL32.dll libmex.dll libmx.dll msvcrt.dll)
if(NOT imports STREQUAL allowed)
  string(APPEND failures "imports from [${imports}], not exactly [${allowed}]\n")
endif()

execute_process(COMMAND ${WINDRES} -i ${MODULE} -O rc OUTPUT_VARIABLE resources RESULT_VARIABLE status)
string(REGEX MATCHALL "\n[ \t]*[0-9]+, \"[^\n]*\"" string_lines "${resources}")
set(strings "")
foreach(line IN LISTS string_lines)
  string(STRIP "${line}" line)
  list(APPEND strings "${line}")
endforeach()
set(expected_strings "100, \"MATLAB R11 native\"" "101, \"not inlined\"")
if(NOT status EQUAL 0 OR NOT strings STREQUAL expected_strings)
  string(APPEND failures "string resources are [${strings}], not [${expected_strings}]\n")
endif()

# SSE arithmetic on doubles would bypass the unit that FNINIT resets.
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${MODULE} OUTPUT_VARIABLE code)
string(REGEX MATCHALL "\t(add|sub|mul|div|sqrt|cvtss2|cvtsi2|cvttsd2)sd?[ \t]+[^\n]*%xmm" sse_lines "${code}")
string(REGEX MATCHALL "\tfdivr?p?[ \t\n]" x87_divisions "${code}")
if(sse_lines)
  list(GET sse_lines 0 first)
  string(APPEND failures "SSE floating-point arithmetic in the module, e.g. ${first}\n")
endif()
if(NOT x87_divisions)
  string(APPEND failures "no x87 division in the module: the normalisation is missing or not x87\n")
endif()

list(LENGTH imports import_count)
message(STATUS "exports: ${exports}")
message(STATUS "imports: ${imports}")
message(STATUS "string resources: ${strings}")
if(failures)
  message(FATAL_ERROR "${MODULE}:\n${failures}")
endif()
