# Warnings for our own targets (third-party code is built without them).
function(ziru_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow=local -Wno-unused-parameter)
endfunction()

# Sources are listed relative to the folder of the file that lists them (a
# folder's *.cmake files are included from the root, so CMake's own default,
# the current source folder, would not do). Sets out to the absolute paths.
function(ziru_sources out)
  set(paths)
  foreach(source ${ARGN})
    if(IS_ABSOLUTE ${source})
      list(APPEND paths ${source})
    else()
      list(APPEND paths ${CMAKE_CURRENT_LIST_DIR}/${source})
    endif()
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

# ziru_simd_paths(stem ...) : <stem>Avx2.cpp and <stem>Avx512.cpp (stems
# relative to the listing file's folder, as sources are) are built for their
# instruction set; their code runs only on CPUs that have it. No contraction
# into fused multiply-adds: every path must round as the SSE2 one does.
function(ziru_simd_paths)
  foreach(stem ${ARGN})
    ziru_sources(base ${stem})
    set_source_files_properties(${base}Avx2.cpp
      PROPERTIES COMPILE_OPTIONS "-mavx2;-ffp-contract=off")
    set_source_files_properties(${base}Avx512.cpp
      PROPERTIES COMPILE_OPTIONS "-mavx512f;-ffp-contract=off")
  endforeach()
endfunction()

# ziru_library(name [KIND STATIC|OBJECT|MODULE] SOURCES ... [LIBS ...]) : a
# library of our own code (static unless KIND says otherwise).
function(ziru_library name)
  cmake_parse_arguments(A "" "KIND" "SOURCES;LIBS" ${ARGN})
  if(NOT A_KIND)
    set(A_KIND STATIC)
  endif()
  ziru_sources(sources ${A_SOURCES})
  add_library(${name} ${A_KIND} ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  ziru_warnings(${name})
endfunction()

# ziru_test(name SOURCES ... [LIBS ...] [ENV ...] [TIMEOUT s] [PROCESSORS n]) : a GoogleTest
# executable under CTest; PROCESSORS is what CTest reserves for each of its tests. Every test
# may keep pictures through tests/support/TestPictures.h.
function(ziru_test name)
  cmake_parse_arguments(A "" "TIMEOUT;PROCESSORS" "SOURCES;LIBS;ENV" ${ARGN})
  ziru_sources(sources ${A_SOURCES})
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} ziru_testpictures GTest::gtest GTest::gtest_main
    Threads::Threads)
  ziru_warnings(${name})
  if(ZIRU_SANITIZE)
    # A test's own code runs briefly and compiles much faster at -O1; what
    # it tests, the libraries, keeps the tree's optimisation.
    target_compile_options(${name} PRIVATE -O1)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  if(NOT A_PROCESSORS)
    set(A_PROCESSORS 1)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT ${A_TIMEOUT} PROCESSORS ${A_PROCESSORS}
      ENVIRONMENT "ZIRU_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;${A_ENV}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# ziru_bench(name SOURCES ... [LIBS ...]) : a Google Benchmark executable.
function(ziru_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  ziru_sources(sources ${A_SOURCES})
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark Threads::Threads)
  ziru_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY ZIRU_BENCHES ${name})
endfunction()

# Includes every *.cmake file of a source folder, in name order.
macro(ziru_include_area dir)
  file(GLOB _ziru_area_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cmake)
  list(SORT _ziru_area_files)
  foreach(_f ${_ziru_area_files})
    include(${_f})
  endforeach()
endmacro()

# Adds every sub-folder of dir that has a CMakeLists.txt.
function(ziru_add_subfolders dir)
  file(GLOB children LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
