# Precompiled headers: the JSON, formatting and test libraries are large and included almost
# everywhere, so each build compiles them once instead of once per file.
set(KARVELO_COMMON_HEADERS <nlohmann/json.hpp> <fmt/format.h> <string> <vector> <map> <optional> <memory>
    <functional> <variant> <mutex>)

# karvelo_add_tests(<folder> <libraries...>)
# Every *_test.cpp in <folder> becomes one test binary whose cases are registered with CTest.
# A test file whose name ends in _concurrency_test.cpp carries the label "concurrency",
# which the ThreadSanitizer run selects.
function(karvelo_add_tests folder)
  if(KARVELO_FUZZ)
    return()  # a fuzz build folder builds its fuzz targets only
  endif()
  # One precompiled header for every test binary of the build.
  if(NOT TARGET karvelo_test_pch)
    add_library(karvelo_test_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
    target_link_libraries(karvelo_test_pch PRIVATE nlohmann_json::nlohmann_json fmt::fmt GTest::gtest Threads::Threads)
    target_precompile_headers(karvelo_test_pch PRIVATE ${KARVELO_COMMON_HEADERS} <gtest/gtest.h>)
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS "${folder}/*_test.cpp")
  foreach(source IN LISTS test_sources)
    get_filename_component(name "${source}" NAME_WE)
    add_executable(${name} "${source}")
    target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main Threads::Threads)
    target_precompile_headers(${name} REUSE_FROM karvelo_test_pch)
    set(labels unit)
    if(name MATCHES "_concurrency_test$")
      set(labels concurrency)
    endif()
    gtest_discover_tests(${name} PROPERTIES LABELS "${labels}" DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endforeach()
endfunction()

# karvelo_sources(<var> <folder>): the library sources of a folder tree, tests, benchmarks and fuzz
# targets left out.
function(karvelo_sources var folder)
  # Matched on the path inside the folder, so a checkout whose own path holds such a name is fine.
  file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE "${folder}" "${folder}/*.cpp")
  list(FILTER found EXCLUDE REGEX "(^|/)(tests|benchmarks|fuzz)/")
  list(TRANSFORM found PREPEND "${folder}/")
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# karvelo_add_benchmarks(<folder> <libraries...>)
# Every *_benchmark.cpp in <folder> becomes one Google Benchmark binary (with KARVELO_BENCHMARKS;
# run by hand, not by ctest).
function(karvelo_add_benchmarks folder)
  if(NOT KARVELO_BENCHMARKS)
    return()
  endif()
  find_package(benchmark REQUIRED)
  file(GLOB bench_sources CONFIGURE_DEPENDS "${folder}/*_benchmark.cpp")
  foreach(source IN LISTS bench_sources)
    get_filename_component(name "${source}" NAME_WE)
    add_executable(${name} "${source}")
    target_link_libraries(${name} PRIVATE ${ARGN} benchmark::benchmark benchmark::benchmark_main)
  endforeach()
endfunction()

# karvelo_add_fuzzers(<folder> <libraries...>)
# Every *_fuzz.cpp in <folder> becomes one libFuzzer executable (with KARVELO_FUZZ), a part of the
# target `fuzzers`. Its seed corpus is <folder>/corpus/<name>/, its dictionary <folder>/<name>.dict.
function(karvelo_add_fuzzers folder)
  if(NOT KARVELO_FUZZ)
    return()
  endif()
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  file(GLOB fuzz_sources CONFIGURE_DEPENDS "${folder}/*_fuzz.cpp")
  foreach(source IN LISTS fuzz_sources)
    get_filename_component(name "${source}" NAME_WE)
    add_executable(${name} "${source}")
    target_link_libraries(${name} PRIVATE ${ARGN})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(fuzzers ${name})
  endforeach()
endfunction()

function(karvelo_precompile target)
  target_precompile_headers(${target} PRIVATE ${KARVELO_COMMON_HEADERS})
endfunction()
