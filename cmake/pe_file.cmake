# korvane_read_pe(<objdump> <file> <format var> <exports var> <imports var>):
# what a Windows loader sees of a DLL or program, from `objdump -p`: its
# format ("pei-i386", "pei-x86-64"), its exported names and the DLLs it
# imports from (sorted). For the checks run with cmake -P.
function(korvane_read_pe objdump file format_var exports_var imports_var)
  execute_process(COMMAND ${objdump} -p ${file} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${objdump} -p ${file} failed")
  endif()
  string(REGEX MATCH "file format ([^\n]+)" ignored "${headers}")
  set(${format_var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  # The exported names: the lines after "[Ordinal/Name Pointer] Table".
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(([ \t]+\\[[ 0-9]+\\][^\n]*\n)*)" table "${headers}")
  string(REGEX MATCHALL "\\[[ 0-9]+\\] [^\n]+" export_lines "${CMAKE_MATCH_1}")
  set(exports "")
  foreach(line IN LISTS export_lines)
    string(REGEX REPLACE "^\\[[ 0-9]+\\] " "" name "${line}")
    list(APPEND exports "${name}")
  endforeach()
  string(REGEX MATCHALL "DLL Name: [^\n]+" import_lines "${headers}")
  set(imports "")
  foreach(line IN LISTS import_lines)
    string(REPLACE "DLL Name: " "" name "${line}")
    list(APPEND imports "${name}")
  endforeach()
  list(SORT imports CASE INSENSITIVE)
  set(${exports_var} "${exports}" PARENT_SCOPE)
  set(${imports_var} "${imports}" PARENT_SCOPE)
endfunction()
