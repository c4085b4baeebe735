# User-levels browser benchmark: the real game with one user level whose
# About title is 1 MB long; prints the time of each click that shows its page.
# Run: build/<type>/bench/bench_userlevels [title bytes]
add_executable(bench_userlevels ${CMAKE_SOURCE_DIR}/bench/menu/UserLevelsBench.cpp ${PLINDOR_EMBED_SOURCE})
target_link_libraries(bench_userlevels PRIVATE plindor_game)
set_target_properties(bench_userlevels PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_userlevels plindor_archives)
