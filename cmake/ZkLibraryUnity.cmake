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
# namespace) must not clash with another file's. The files below define such
# names as another file does (a per-file kContext, a cross() or dot() helper
# of the same signature, ...) and are therefore compiled on their own; a new
# file should use names of its own, or join this list. The list was found by
# compiling every other source of the libraries as a single translation unit
# in both configurations, warning-free; a file renamed or removed here is
# simply compiled in a batch again.
option(ZK_LIBRARY_UNITY "Compile the libraries in unity batches" ON)
set(ZK_LIBRARY_UNITY_BATCH 16 CACHE STRING "Library source files per unity batch")

set(ZK_LIBRARY_UNITY_ALONE
  api/cables/zkcableattachment.cpp api/cables/zkcablepartattachment.cpp
  api/collision/zkcollisioncontact.cpp api/collision/zkcompositecollisiongeometry.cpp
  api/collision/zkheightfieldqueries.cpp api/collision/zklinesegintersect.cpp
  api/collision/zkmaterialtable.cpp api/collision/zkraycastsensor.cpp
  api/collision/zktrianglemeshdatatopology.cpp
  api/constraints/zkconstraintattachments.cpp api/constraints/zkconstraintequations.cpp
  api/constraints/zkgearratio.cpp
  api/fluids/zkcylinderfluidforce.cpp api/fluids/zkfluidforceaccumulator.cpp
  api/foundation/zkbaseuserdata.cpp api/foundation/zktable2d.cpp
  api/simulation/zkintegrationfilter.cpp api/simulation/zkpart.cpp
  api/simulation/zkuniversedump.cpp api/simulation/zkuniversepairs.cpp
  api/simulation/zkuniverseparts.cpp api/simulation/zkuniverseverify.cpp
  api/terrain/zktrianglebin.cpp
  api/vehicles/zkwheeltiremodelsoftterrain.cpp api/vehicles/zkwheeltiremodelsubscriber.cpp
  kaglobals/src/kamathvector.cpp kaglobals/src/kastream.cpp
  kcd/src/convex/convextrianglelist.cpp kcd/src/convex/linesegment.cpp
  kcd/src/frame/kcdcontactsimplify.cpp kcd/src/frame/kcdframe.cpp kcd/src/frame/kcdmodel.cpp
  kcd/src/frame/kcdpairpass.cpp kcd/src/frame/kcdpathintersect.cpp kcd/src/frame/kcdthreadwork.cpp
  kcd/src/mesh/bvtree.cpp kcd/src/mesh/ixtrianglemeshlinesegment.cpp
  kcd/src/mesh/ixtrianglemeshprimitives.cpp kcd/src/mesh/ixtrianglemeshsurfaces.cpp
  kcd/src/mesh/kcdrgheightfield.cpp kcd/src/mesh/kcdtrianglemesh.cpp
  kcd/src/mesh/meshmeshleafcontacts.cpp kcd/src/mesh/tritrioverlap.cpp
  kcd/src/primitives/ixboxcylinder.cpp kcd/src/primitives/ixcapsuletrianglelist.cpp
  kcd/src/primitives/ixcylinderdistance.cpp
  kcd/src/primitives/ixcylindertriangle.cpp kcd/src/primitives/ixheightfieldpairs.cpp
  kcd/src/primitives/ixprimitivelinesegment.cpp kcd/src/primitives/ixrectanglepair.cpp
  kcd/src/primitives/ixtrianglecontactbuffer.cpp
  kcd/src/primitives/ixtrianglelistlinesegment.cpp kcd/src/primitives/ixtrianglelistpairs.cpp
  kdt/src/kdtconstraint.cpp kdt/src/kdtjoints.cpp kdt/src/kdtlimit.cpp kdt/src/kdtpartition.cpp
  kdt/src/kdtrelaxation.cpp kdt/src/kdtspring.cpp kdt/src/kdtutils.cpp
  kdt/src/kdtwheelconstraint.cpp kdt/src/kdtworldsettings.cpp kdt/src/kdtworldstep.cpp
  kdtbcl/src/kdtbclcontact.cpp kdtbcl/src/kdtbclgeometry.cpp kdtbcl/src/kdtbcllimitrows.cpp
  kdtbcl/src/kdtbclspring.cpp kdtbcl/src/kdtbclwheel.cpp
  kdtkor/src/kdtkorcoupling.cpp kdtkor/src/kdtkorinput.cpp kdtkor/src/kdtkorworkunits.cpp
  kdtkor/src/steppermodel.cpp)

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
