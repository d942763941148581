# The JSON library and spdlog are included by nearly every file and parsing
# them is most of a compile; each target parses them once. Test executables
# share one precompiled header (quorvel_test_pch) with googletest in it.
option(QUORVEL_PCH "Precompile the widely included library headers" ON)
option(QUORVEL_BATCH_TESTS "Compile each test target's files in batches" ON)

set(QUORVEL_PCH_HEADERS
  <nlohmann/json.hpp> <spdlog/spdlog.h>
  <chrono> <functional> <map> <memory> <mutex> <optional> <string> <string_view> <vector>)

# quorvel_precompile(TARGET [HEADER...]): the common set and the target's own.
function(quorvel_precompile target)
  if(QUORVEL_PCH)
    target_precompile_headers(${target} PRIVATE ${QUORVEL_PCH_HEADERS} ${ARGN})
  endif()
endfunction()

# Call after quorvel_core exists.
function(quorvel_add_test_pch)
  if(NOT QUORVEL_PCH)
    return()
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/quorvel_test_pch.cpp "// the test targets' shared precompiled header\n")
  add_library(quorvel_test_pch OBJECT ${CMAKE_BINARY_DIR}/quorvel_test_pch.cpp)
  target_link_libraries(quorvel_test_pch PRIVATE quorvel_core GTest::gtest GTest::gmock)
  # The desktop libraries compile with -pthread (_REENTRANT), and a header
  # precompiled without it is refused there; every test target gets it.
  target_compile_options(quorvel_test_pch PRIVATE -pthread)
  target_precompile_headers(quorvel_test_pch PRIVATE
    ${QUORVEL_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

function(quorvel_use_test_pch target)
  if(TARGET quorvel_test_pch)
    target_compile_options(${target} PRIVATE -pthread)
    target_precompile_headers(${target} REUSE_FROM quorvel_test_pch)
  endif()
endfunction()
