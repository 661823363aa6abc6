# Warnings for our own targets (third-party code is built without them).
function(ziru_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow=local -Wno-unused-parameter)
endfunction()

# ziru_library(name SOURCES ... [LIBS ...]) : a static library of our own code.
function(ziru_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  ziru_warnings(${name})
endfunction()

# ziru_test(name SOURCES ... [LIBS ...] [ENV ...]) : a GoogleTest executable under CTest.
function(ziru_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  ziru_warnings(${name})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT ${A_TIMEOUT} ENVIRONMENT "ZIRU_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;${A_ENV}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# ziru_bench(name SOURCES ... [LIBS ...]) : a Google Benchmark executable.
function(ziru_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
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
