# Builds a MEX file for GNU Octave the way korvane.mex is built: against
# Octave's own headers and libraries, with the project's warnings as errors.
find_program(MKOCTFILE mkoctfile)
execute_process(COMMAND ${MKOCTFILE} -p OCTINCLUDEDIR OUTPUT_VARIABLE OCTAVE_MEX_INCLUDE_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${MKOCTFILE} -p OCTLIBDIR OUTPUT_VARIABLE OCTAVE_MEX_LIBRARY_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
find_program(OCTAVE_CLI octave-cli REQUIRED)

function(add_octave_mex target output_name)
  add_library(${target} MODULE ${ARGN})
  target_include_directories(${target} PRIVATE ${OCTAVE_MEX_INCLUDE_DIR})
  target_link_directories(${target} PRIVATE ${OCTAVE_MEX_LIBRARY_DIR})
  target_link_libraries(${target} PRIVATE octinterp octave)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output_name} PREFIX "" SUFFIX ".mex"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
