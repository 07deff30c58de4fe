# GoogleTest: the host package natively, Debian's sources when cross-compiling.
if(CMAKE_CROSSCOMPILING)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(TARN_GTEST_LIBS gtest gtest_main gmock)
else()
  find_package(GTest REQUIRED)
  set(TARN_GTEST_LIBS GTest::gtest GTest::gtest_main GTest::gmock)
endif()
include(GoogleTest)

# Labels of this build's tests, for `ctest -L` (tests/e2e adds e2e, gui, ...).
set(TARN_TEST_LABELS unit)
if(CMAKE_CROSSCOMPILING)
  list(APPEND TARN_TEST_LABELS wine)
endif()

# Where the Wine run's test programs write their per-case results
# (scripts/run-tests.sh counts them in place of CTest's one entry each).
set(TARN_GTEST_RESULTS_DIR ${CMAKE_BINARY_DIR}/gtest-results)

# tarn_gtest_program(TARGET TEST_NAME [FILTER PATTERN] [SHARDS N] [SERIAL])
# Runs the cases of a GoogleTest program (those FILTER selects) in one
# process, one CTest test that writes them to TARN_GTEST_RESULTS_DIR as
# TEST_NAME.xml. SHARDS: N such tests (TEST_NAME.0 ...), each with its share
# of the cases, that run side by side; SERIAL: no other test runs beside it.
function(tarn_gtest_program target test_name)
  cmake_parse_arguments(ARG "SERIAL" "FILTER;SHARDS" "" ${ARGN})
  set(filter)
  if(ARG_FILTER)
    set(filter --gtest_filter=${ARG_FILTER})
  endif()
  set(names ${test_name})
  if(ARG_SHARDS)
    math(EXPR last "${ARG_SHARDS} - 1")
    set(names)
    foreach(i RANGE ${last})
      list(APPEND names ${test_name}.${i})
    endforeach()
  endif()
  set(index 0)
  foreach(name IN LISTS names)
    # A relative path: the Windows programs take one that starts with / as
    # relative to their folder.
    file(RELATIVE_PATH results ${CMAKE_CURRENT_BINARY_DIR} ${TARN_GTEST_RESULTS_DIR}/${name}.xml)
    add_test(NAME ${name} COMMAND ${target} ${filter} --gtest_output=xml:${results})
    set_tests_properties(${name} PROPERTIES LABELS "${TARN_TEST_LABELS}" TIMEOUT 900)
    if(ARG_SHARDS)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
    endif()
    if(ARG_SERIAL)
      set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
endfunction()

# tarn_test(NAME SOURCES ... [DEPS ...] [WIN32_ONLY])
# One GoogleTest executable. Natively each case is its own CTest test. Under
# Wine a process costs about a second to start, and the cases need no more
# isolation than their program gives them: the program is one CTest test
# that writes its per-case results as JUnit XML.
function(tarn_test name)
  cmake_parse_arguments(ARG "WIN32_ONLY" "" "SOURCES;DEPS" ${ARGN})
  if(ARG_WIN32_ONLY AND NOT WIN32)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TARN_WARNINGS})
  # Tests stand above every layer, the writing side included (some compile
  # a layer's sources directly).
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} tarn_writing ${TARN_GTEST_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE TARN_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  if(CMAKE_CROSSCOMPILING)
    tarn_gtest_program(${name} ${name})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 120 LABELS "${TARN_TEST_LABELS}")
  endif()
endfunction()
