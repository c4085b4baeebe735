# bench_scores: names lost when two games save at once, and the start of the
# game with an oversized high-score store. Run: build/<type>/bench/bench_scores [trials]
add_executable(bench_scores ${CMAKE_SOURCE_DIR}/bench/scores/ScoreStoreBench.cpp ${PLINDOR_EMBED_SOURCE})
target_link_libraries(bench_scores PRIVATE plindor_game)
set_target_properties(bench_scores PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_scores plindor_archives)
