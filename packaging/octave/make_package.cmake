# Makes the Octave package korvane-<version>.tar.gz. Run with cmake -P and:
#   PROJECT_DIR  the source tree
#   MANIFEST     the virtual correlator's files (packaging/CMakeLists.txt)
#   VERSION      the version, from VERSION
#   WORK_DIR     a folder for the package's tree (made anew)
#   ARCHIVE      the archive to write
# The date in DESCRIPTION and the files' times come from SOURCE_DATE_EPOCH
# when it is set, so a release made twice from one commit is the same file.
foreach(required PROJECT_DIR MANIFEST VERSION WORK_DIR ARCHIVE)
  if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
    message(FATAL_ERROR "make_package.cmake: ${required} is not set")
  endif()
endforeach()
include(${MANIFEST})
set(here ${CMAKE_CURRENT_LIST_DIR})
set(name korvane-${VERSION})
set(tree ${WORK_DIR}/${name})
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${tree}/inst ${tree}/src)

# Inside the package the module's folder src/ is src/module/ and the virtual
# correlator's sim/ is src/sim/.
function(package_path out path)
  string(REGEX REPLACE "^src(/|$)" "module\\1" path "${path}")
  set(${out} ${path} PARENT_SCOPE)
endfunction()
function(copy_relative path)
  package_path(target ${path})
  get_filename_component(target_dir ${tree}/src/${target} DIRECTORY)
  file(COPY ${PROJECT_DIR}/${path} DESTINATION ${target_dir})
endfunction()

# ---- the package's own files ----
string(TIMESTAMP DATE "%Y-%m-%d" UTC)
configure_file(${here}/DESCRIPTION.in ${tree}/DESCRIPTION @ONLY)
file(COPY ${PROJECT_DIR}/COPYING ${PROJECT_DIR}/NEWS DESTINATION ${tree})
# INDEX: every public function in a category; one that INDEX.in does not
# name yet goes under "More" rather than missing.
file(READ ${here}/INDEX.in index)
file(GLOB public RELATIVE ${PROJECT_DIR}/matlab ${PROJECT_DIR}/matlab/korvane*.m)
list(SORT public)
set(unlisted)
foreach(file IN LISTS public)
  string(REGEX REPLACE "\\.m$" "" function ${file})
  if(NOT index MATCHES "\n ${function}\n")
    list(APPEND unlisted ${function})
  endif()
endforeach()
if(unlisted)
  string(APPEND index "More\n")
  foreach(function IN LISTS unlisted)
    string(APPEND index " ${function}\n")
  endforeach()
endif()
file(WRITE ${tree}/INDEX "${index}")

# ---- inst/: the layer, its package +kv, the version, the check ----
foreach(file IN LISTS public)
  file(COPY ${PROJECT_DIR}/matlab/${file} DESTINATION ${tree}/inst)
endforeach()
file(COPY ${PROJECT_DIR}/matlab/+kv DESTINATION ${tree}/inst FILES_MATCHING PATTERN "*.m")
file(COPY ${PROJECT_DIR}/VERSION ${here}/korvane-tst DESTINATION ${tree}/inst)

# ---- src/: the sources, the Makefile and its list ----
file(COPY ${here}/Makefile ${here}/FILES DESTINATION ${tree}/src)
file(COPY ${here}/post_install.m DESTINATION ${tree})
file(COPY ${PROJECT_DIR}/src/ DESTINATION ${tree}/src/module
  FILES_MATCHING PATTERN "*.cpp" PATTERN "*.h" PATTERN "module_files.txt")
file(GLOB_RECURSE sim_headers RELATIVE ${PROJECT_DIR} ${PROJECT_DIR}/sim/*.h ${PROJECT_DIR}/sim/*.hpp)
list(FILTER sim_headers EXCLUDE REGEX "^sim/(tests|reference)/")
foreach(path IN LISTS SIM_SOURCES SIM_HDF5_READER SIM_HDF5_UNAVAILABLE SIM_MAP sim_headers)
  copy_relative(${path})
endforeach()

# The module's files for this platform, as src/module_files.txt lists them
# for every build: every "source" and "posix" line, and the "export" names.
file(STRINGS ${PROJECT_DIR}/src/module_files.txt list_lines REGEX "^[a-z0-9]+ ")
set(module_sources)
set(module_exports)
foreach(line IN LISTS list_lines)
  if(line MATCHES "^(source|posix) +([^ ]+)$")
    list(APPEND module_sources module/${CMAKE_MATCH_2})
  elseif(line MATCHES "^export +([^ ]+)$")
    list(APPEND module_exports ${CMAKE_MATCH_1})
  endif()
endforeach()
set(sim_sources)
foreach(path IN LISTS SIM_SOURCES)
  package_path(path ${path})
  list(APPEND sim_sources ${path})
endforeach()
set(include_flags)
foreach(path IN LISTS SIM_INCLUDES)
  package_path(path ${path})
  list(APPEND include_flags -I${path})
endforeach()
set(hdf5_reader)
foreach(path IN LISTS SIM_HDF5_READER)
  package_path(path ${path})
  list(APPEND hdf5_reader ${path})
endforeach()
set(hdf5_unavailable)
foreach(path IN LISTS SIM_HDF5_UNAVAILABLE)
  package_path(path ${path})
  list(APPEND hdf5_unavailable ${path})
endforeach()
list(JOIN hdf5_reader " " hdf5_reader)
list(JOIN hdf5_unavailable " " hdf5_unavailable)
package_path(sim_map ${SIM_MAP})
list(JOIN module_sources " \\\n  " module_sources)
list(JOIN sim_sources " \\\n  " sim_sources)
list(JOIN include_flags " " include_flags)
list(JOIN module_exports "; " module_exports)
file(WRITE ${tree}/src/sources.mk
"# Written when the package was made, from the build's own lists.
KORVANE_VERSION := ${VERSION}
MODULE_SOURCES := \\\n  ${module_sources}
MODULE_EXPORTS := ${module_exports}
SIM_SOURCES := \\\n  ${sim_sources}
SIM_HDF5_READER := ${hdf5_reader}
SIM_HDF5_UNAVAILABLE := ${hdf5_unavailable}
SIM_INCLUDE_FLAGS := ${include_flags}
SIM_MAP := ${sim_map}
")

# ---- SHA256SUMS: every file of the package, for sha256sum -c ----
file(GLOB_RECURSE files RELATIVE ${tree} ${tree}/*)
list(SORT files)
set(sums "")
foreach(path IN LISTS files)
  file(SHA256 ${tree}/${path} sum)
  string(APPEND sums "${sum}  ${path}\n")
endforeach()
file(WRITE ${tree}/SHA256SUMS "${sums}")

# ---- the archive: files in a fixed order, with fixed times ----
file(GLOB_RECURSE files RELATIVE ${WORK_DIR} ${tree}/*)
list(SORT files)
set(mtime_option)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP stamp "%Y-%m-%d %H:%M:%S UTC" UTC)
  set(mtime_option "--mtime=${stamp}")
endif()
get_filename_component(archive_dir ${ARCHIVE} DIRECTORY)
file(MAKE_DIRECTORY ${archive_dir})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${ARCHIVE} --format=gnutar ${mtime_option} -- ${files}
  WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "make_package.cmake: could not write ${ARCHIVE}")
endif()
