# The libraries' unity build. Each library's sources are compiled in batches
# of ZK_LIBRARY_UNITY_BATCH files, which parse the headers once per batch
# instead of once per file. Two batches of 16 files, measured side by side
# with their files compiled one by one, cost 24 % and 43 % of the processor
# time in the release configuration and 34 % and 69 % in the sanitized debug
# one (class layer and collision module respectively). ZK_LIBRARY_UNITY=OFF
# compiles every file on its own (e.g. to work on one file without
# recompiling its batch).
#
# A batch is one translation unit, so names local to a file (its anonymous
# namespace, its static functions and variables) must not clash with another
# file's: the same signature fails to compile, and a different one is worse,
# an overload that a call of the other file may pick without a word. Such
# helpers are therefore named after their file (geometryRowsCross,
# kCarWheelHinge, CouplingPair, tritriCross, ...), batched or not. With the
# 19 primitive, mesh and contact-simplify files renamed last in the batches,
# a build of the library from scratch costs 6 % less processor time in the
# release configuration and 14 % less in the debug one. The two convex files
# below are still compiled on their own (a Collected record, as
# convexheightfield.cpp has); two batched convex files still share a
# helper's name with different signatures (createArray), to be renamed the
# same way. A new file should use names of its own, or join this list; a
# file renamed or removed here is simply compiled in a
# batch again. cmake/zk_local_names.sh lists the file-local names that two
# library files share (clang-query over a build's compile_commands.json);
# the list was checked by compiling the batches in both configurations,
# warning-free.
option(ZK_LIBRARY_UNITY "Compile the libraries in unity batches" ON)
set(ZK_LIBRARY_UNITY_BATCH 16 CACHE STRING "Library source files per unity batch")

set(ZK_LIBRARY_UNITY_ALONE
  kcd/src/convex/convextrianglelist.cpp kcd/src/convex/linesegment.cpp)

function(zk_library_unity target)
  if(NOT ZK_LIBRARY_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZK_LIBRARY_UNITY_BATCH})
  set(_alone)
  foreach(f ${ZK_LIBRARY_UNITY_ALONE})
    list(APPEND _alone ${CMAKE_SOURCE_DIR}/${f})
  endforeach()
  set_source_files_properties(${_alone} TARGET_DIRECTORY ${target}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
