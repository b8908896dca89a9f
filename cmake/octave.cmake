# GNU Octave, found once for the whole build: mkoctfile for its MEX headers
# and libraries, octave-cli to run the suites. KORVANE_HAVE_OCTAVE is ON when
# both are there and the build is one Octave can load (not Windows, not the
# sanitizers: Octave itself is not built with them).
set(KORVANE_HAVE_OCTAVE OFF)
if(NOT WIN32 AND NOT KORVANE_SANITIZE)
  find_program(MKOCTFILE mkoctfile)
  find_program(OCTAVE_CLI octave-cli)
  if(MKOCTFILE AND OCTAVE_CLI)
    execute_process(COMMAND ${MKOCTFILE} -p OCTINCLUDEDIR OUTPUT_VARIABLE OCTAVE_INCLUDE_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${MKOCTFILE} -p OCTLIBDIR OUTPUT_VARIABLE OCTAVE_LIBRARY_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(KORVANE_HAVE_OCTAVE ON)
  endif()
endif()

# add_octave_mex(<target> <output name> <sources>...): a MEX file for Octave,
# against Octave's own headers and libraries, in the current binary folder.
function(add_octave_mex target output_name)
  add_library(${target} MODULE ${ARGN})
  target_include_directories(${target} PRIVATE ${OCTAVE_INCLUDE_DIR})
  target_link_directories(${target} PRIVATE ${OCTAVE_LIBRARY_DIR})
  target_link_libraries(${target} PRIVATE octinterp octave)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output_name} PREFIX "" SUFFIX ".mex"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
