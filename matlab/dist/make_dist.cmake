# Assembles one distribution folder: what a user copies onto the MATLAB or
# Octave path. Run by the build with cmake -P and these variables:
#   DIST_DIR      the folder to (re)create
#   MODULE_FILE   the compiled module (korvane.mex, korvane.dll, ...)
#   VIRTUAL_FILE  the virtual correlator's Flex02-01DC.dll, or empty
#   HELPER_FILE   korvane_helper32.exe (Windows), or empty
#   VIRTUAL64_FILE the 64-bit virtual correlator (Windows), or empty
#   MATLAB_DIR    the source tree's matlab/ folder
#   SOURCE_DIR    the source tree's src/ folder
#   PLATFORM      a line naming the platform, for the notes
foreach(required DIST_DIR MODULE_FILE MATLAB_DIR SOURCE_DIR PLATFORM)
  if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
    message(FATAL_ERROR "make_dist.cmake: ${required} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${DIST_DIR}")
file(MAKE_DIRECTORY "${DIST_DIR}")

file(COPY "${MODULE_FILE}" DESTINATION "${DIST_DIR}")
# The module's help, the build script and the functions of the MATLAB-side
# layer with their package +kv.
file(GLOB layer_files "${MATLAB_DIR}/korvane*.m")
# VERSION beside korvane_version.m, which reads it.
file(COPY ${layer_files} "${MATLAB_DIR}/build_korvane.m" "${MATLAB_DIR}/../VERSION" DESTINATION "${DIST_DIR}")
file(COPY "${MATLAB_DIR}/+kv" DESTINATION "${DIST_DIR}" FILES_MATCHING PATTERN "*.m")
file(COPY "${MATLAB_DIR}/examples" "${MATLAB_DIR}/demo" DESTINATION "${DIST_DIR}"
  FILES_MATCHING PATTERN "*.m")
# The sources, for build_korvane on a platform without a ready module.
file(COPY "${SOURCE_DIR}/" DESTINATION "${DIST_DIR}/src"
  FILES_MATCHING PATTERN "*.cpp" PATTERN "*.h" PATTERN "module_files.txt")

set(helper_notes "")
if(NOT "${HELPER_FILE}" STREQUAL "")
  file(COPY "${HELPER_FILE}" DESTINATION "${DIST_DIR}")
  set(helper_notes "  korvane_helper32.exe  for 64-bit MATLAB: runs the vendor's 32-bit
                      Flex02-01DC.dll for korvane.mexw64

This folder's module is for 32-bit MATLAB. In 64-bit MATLAB (every MATLAB
for Windows since 2016) run build_korvane once, with a C++ compiler set up
for mex (mex -setup C++): it builds korvane.mexw64 here, beside
korvane_helper32.exe, which must stay in this folder. korvane.mexw64 loads a
64-bit Flex02-01DC.dll itself; the vendor's 32-bit one runs in the helper.
The virtual correlator comes in both: virtual-correlator/Flex02-01DC.dll
(32-bit, for either MATLAB) and virtual-correlator/64-bit/Flex02-01DC.dll.
")
endif()

get_filename_component(module_name "${MODULE_FILE}" NAME)
configure_file("${MATLAB_DIR}/dist/README.txt.in" "${DIST_DIR}/README.txt" @ONLY)
if(NOT "${VIRTUAL_FILE}" STREQUAL "")
  file(COPY "${VIRTUAL_FILE}" DESTINATION "${DIST_DIR}/virtual-correlator")
  configure_file("${MATLAB_DIR}/dist/virtual-correlator-README.txt.in"
    "${DIST_DIR}/virtual-correlator/README.txt" @ONLY)
endif()
if(NOT "${VIRTUAL64_FILE}" STREQUAL "")
  file(COPY "${VIRTUAL64_FILE}" DESTINATION "${DIST_DIR}/virtual-correlator/64-bit")
endif()
