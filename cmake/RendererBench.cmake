# Renderer benchmark: 2,000 textured 32 x 32 quads a frame at 1024 x 768, on
# the GL device (offscreen Mesa) and on the recording device, which measures
# the renderer's own overhead. Run: build/bench/bench_renderer [frames]
add_executable(bench_renderer ${CMAKE_SOURCE_DIR}/bench/renderer/RendererBench.cpp)
target_link_libraries(bench_renderer PRIVATE plindor_game)
set_target_properties(bench_renderer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
