# Game benchmark: the real game in a 1024 x 768 window on the offscreen GL
# device and in full screen on virtual displays (Xvfb) of 1920 x 1080 and
# 2560 x 1440,
# each driven through menu, both levels and back, with the floor program beside it
# for the ratio. Run: build/<type>/bench/bench_game [steps]
add_executable(bench_floor ${CMAKE_SOURCE_DIR}/bench/floor/FloorBench.cpp)
target_link_libraries(bench_floor PRIVATE plindor_render)
set_target_properties(bench_floor PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)

add_executable(bench_game ${CMAKE_SOURCE_DIR}/bench/game/GameBench.cpp ${PLINDOR_EMBED_SOURCE})
target_link_libraries(bench_game PRIVATE plindor_game)
set_target_properties(bench_game PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_game plindor_archives bench_floor)
