# bench_sound: mixing cost and Ogg Vorbis load time of the sound stand-in.
# The 30-second Ogg Vorbis input is synthesised with sox at build time.
find_program(SOX_EXECUTABLE sox)
if(SOX_EXECUTABLE)
  set(PLINDOR_BENCH_OGG ${CMAKE_BINARY_DIR}/bench/sound/bench30.ogg)
  add_custom_command(
    OUTPUT ${PLINDOR_BENCH_OGG}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bench/sound
    COMMAND ${SOX_EXECUTABLE} -n -r 44100 -c 2 ${PLINDOR_BENCH_OGG} synth 30 sine 220 sine 330 vol 0.5
    COMMENT "Synthesising the 30-second Ogg Vorbis benchmark input"
    VERBATIM)
  add_custom_target(bench_sound_input DEPENDS ${PLINDOR_BENCH_OGG})

  add_executable(bench_sound ${CMAKE_SOURCE_DIR}/bench/sound/SoundBench.cpp)
  target_link_libraries(bench_sound PRIVATE plindor_platform)
  target_compile_definitions(bench_sound PRIVATE PLINDOR_BENCH_OGG="${PLINDOR_BENCH_OGG}")
  add_dependencies(bench_sound bench_sound_input)
  set_target_properties(bench_sound PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
else()
  message(STATUS "sox not found: bench_sound is not built")
endif()
