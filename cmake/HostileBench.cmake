# Hostile-level benchmark: the real game (or an older build of it, named on
# the command line) plays the README's example level and that level with one
# part made huge on a virtual display; prints each level's load time and the
# game's peak memory. Run: build/<type>/bench/bench_hostile [--runs N] [PLINDOR ...]
add_executable(bench_hostile ${CMAKE_SOURCE_DIR}/bench/hostile/HostileBench.cpp
               ${CMAKE_SOURCE_DIR}/tests/e2e/Session.cpp ${CMAKE_SOURCE_DIR}/tests/e2e/Screenshot.cpp)
target_include_directories(bench_hostile PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(bench_hostile PRIVATE PkgConfig::STB)
# Each level runs in a case folder of its own under bench/hostile; the game
# built beside the benchmark is the one it times by default.
target_compile_definitions(bench_hostile PRIVATE
  PLINDOR_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
  PLINDOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  PLINDOR_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
  PLINDOR_E2E_DIR="${CMAKE_BINARY_DIR}/bench/hostile")
set_target_properties(bench_hostile PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/bench/hostile)
add_dependencies(bench_hostile Plindor)
