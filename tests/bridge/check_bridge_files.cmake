# Reads korvane.mexw64 and korvane_helper32.exe as Windows would meet them:
#   cmake -DOBJDUMP64=... -DOBJDUMP32=... -DMODULE=korvane.mexw64
#         -DHELPER=korvane_helper32.exe -P check_bridge_files.cmake
# The module exports exactly mexFunction and imports only from the host's
# libmx.dll and libmex.dll and from KERNEL32.dll and msvcrt.dll; the helper
# is a 32-bit program that exports nothing and imports only KERNEL32.dll and
# msvcrt.dll (its runtime is linked in), so that it runs beside any MATLAB.
foreach(variable OBJDUMP64 OBJDUMP32 MODULE HELPER)
  if(NOT ${variable})
    message(FATAL_ERROR "check_bridge_files: ${variable} not given")
  endif()
endforeach()
set(failures "")

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/pe_file.cmake)

korvane_read_pe(${OBJDUMP64} ${MODULE} format exports imports)
if(NOT format STREQUAL "pei-x86-64")
  string(APPEND failures "${MODULE} is ${format}, not a 64-bit Windows DLL\n")
endif()
if(NOT exports STREQUAL "mexFunction")
  string(APPEND failures "${MODULE} exports [${exports}], not exactly [mexFunction]\n")
endif()
set(allowed KERNEL32.dll libmex.dll libmx.dll msvcrt.dll)
if(NOT imports STREQUAL allowed)
  string(APPEND failures "${MODULE} imports from [${imports}], not exactly [${allowed}]\n")
endif()
message(STATUS "module: ${format}, exports [${exports}], imports [${imports}]")

korvane_read_pe(${OBJDUMP32} ${HELPER} format exports imports)
if(NOT format STREQUAL "pei-i386")
  string(APPEND failures "${HELPER} is ${format}, not a 32-bit Windows program\n")
endif()
if(exports)
  string(APPEND failures "${HELPER} exports [${exports}]\n")
endif()
set(allowed KERNEL32.dll msvcrt.dll)
if(NOT imports STREQUAL allowed)
  string(APPEND failures "${HELPER} imports from [${imports}], not exactly [${allowed}]\n")
endif()
message(STATUS "helper: ${format}, imports [${imports}]")

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
