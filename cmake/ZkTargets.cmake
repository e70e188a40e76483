# Shared compile settings of the two configurations.

include(${CMAKE_CURRENT_LIST_DIR}/ZkLibraryUnity.cmake)

# Linking: with LLVM's linker where it is installed (make setup installs the
# Debian package lld), which links a sanitized test program in half the
# processor time of the default linker; ZK_LINK_LLD=OFF keeps the default.
option(ZK_LINK_LLD "Link with ld.lld where it is installed" ON)
find_program(ZK_LLD_PROGRAM ld.lld)
if(ZK_LINK_LLD AND ZK_LLD_PROGRAM AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_link_options(-fuse-ld=lld)
endif()

set(ZK_WARNINGS -Wall -Wextra)
if(ZK_WERROR)
  list(APPEND ZK_WARNINGS -Werror)
endif()
set(ZK_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
set(ZK_SANITIZER_LINK_FLAGS -fsanitize=address,undefined)
# Debug information of both configurations: line tables only (-g1) by
# default, which is what the sanitizers' reports, a backtrace and a profiler
# show (file, line and function of each frame); a debugger that is to show
# variables wants ZK_DEBUG_LINES_ONLY=OFF (-g). The sanitized library's
# batches cost a third less to compile with -g1, the release library's
# (-O2) a fifth less; the code generated is the same either way.
option(ZK_DEBUG_LINES_ONLY "Both configurations with line tables only (-g1)" ON)
if(ZK_DEBUG_LINES_ONLY)
  set(ZK_DEBUG_INFO -g1)
else()
  set(ZK_DEBUG_INFO -g)
endif()

# zk_configure(target debug): flags a library or a program with the settings of
# one configuration. Debug adds ZK_DEBUG and, with ZK_SANITIZE, the sanitizers.
# Qhull: the system's reentrant library (libqhull_r). The engine and the
# class layer include its headers only in their sources, so hosts need it at
# run time only; in-tree programs (the tests) may call it too.
find_path(ZK_QHULL_INCLUDE_DIR libqhull_r/libqhull_r.h)
find_library(ZK_QHULL_LIBRARY NAMES qhull_r)
if(NOT ZK_QHULL_INCLUDE_DIR OR NOT ZK_QHULL_LIBRARY)
  message(FATAL_ERROR "Qhull's reentrant library (libqhull_r, Debian package libqhull-dev) was not found")
endif()

# Boost regex (the triangle subscribers' name patterns): the system's
# library, called from the class layer's sources only, so hosts need it at
# run time only.
find_path(ZK_BOOST_REGEX_INCLUDE_DIR boost/regex.hpp)
find_library(ZK_BOOST_REGEX_LIBRARY NAMES boost_regex)
if(NOT ZK_BOOST_REGEX_INCLUDE_DIR OR NOT ZK_BOOST_REGEX_LIBRARY)
  message(FATAL_ERROR "Boost regex (Debian package libboost-regex-dev) was not found")
endif()

function(zk_configure target debug)
  target_compile_options(${target} PRIVATE ${ZK_WARNINGS})
  if(debug)
    target_compile_options(${target} PRIVATE -O1 ${ZK_DEBUG_INFO})
    if(ZK_SANITIZE)
      target_compile_options(${target} PRIVATE ${ZK_SANITIZER_FLAGS})
      target_link_options(${target} PRIVATE ${ZK_SANITIZER_FLAGS})
    endif()
  else()
    target_compile_options(${target} PRIVATE -O2 ${ZK_DEBUG_INFO})
  endif()
endfunction()

function(zk_add_library name debug)
  add_library(${name} SHARED ${ZK_SOURCES})
  target_include_directories(${name} PUBLIC
      $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>
      $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/zk5>)
  target_link_libraries(${name} PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
  target_include_directories(${name} SYSTEM PRIVATE ${ZK_QHULL_INCLUDE_DIR})
  target_include_directories(${name} SYSTEM INTERFACE $<BUILD_INTERFACE:${ZK_QHULL_INCLUDE_DIR}>)
  target_link_libraries(${name} PRIVATE ${ZK_QHULL_LIBRARY})
  target_link_libraries(${name} INTERFACE $<BUILD_INTERFACE:${ZK_QHULL_LIBRARY}>)
  target_include_directories(${name} SYSTEM PRIVATE ${ZK_BOOST_REGEX_INCLUDE_DIR})
  target_link_libraries(${name} PRIVATE ${ZK_BOOST_REGEX_LIBRARY})
  set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION 5)
  if(debug)
    target_compile_definitions(${name} PUBLIC ZK_DEBUG=1)
  else()
    target_compile_definitions(${name} PRIVATE NDEBUG)
  endif()
  zk_configure(${name} ${debug})
  # A sanitized library needs the sanitizers' runtime loaded first, before
  # any other library: whatever links it (a test program, a host through
  # find_package(Zk5)) is linked with the sanitizers too. The library-only
  # build (make lib, make install) builds Zk5d without them.
  if(debug AND ZK_SANITIZE)
    target_link_options(${name} INTERFACE ${ZK_SANITIZER_LINK_FLAGS})
  endif()
  zk_library_unity(${name})
endfunction()
