# Tempo benchmark: the real game plays each level with its sound recorded
# through a private PulseAudio server beside a plain paplay reference; the
# holes and clicks a listener hears are judged by the one judge
# (tests/support/SoundJudge), and the erase sounds measured against the
# half-beats of the music. It exits non-zero on a FAIL verdict (3 when the
# machine was too busy to judge). The voices it looks for are decoded from
# the data folder. Run: build/<type>/bench/bench_tempo
add_executable(bench_tempo
  ${CMAKE_SOURCE_DIR}/bench/tempo/TempoBench.cpp
  ${CMAKE_SOURCE_DIR}/bench/tempo/TempoAnalysis.cpp
  ${CMAKE_SOURCE_DIR}/bench/tempo/TempoReport.cpp
  ${CMAKE_SOURCE_DIR}/bench/tempo/TempoSelfTest.cpp
  ${CMAKE_SOURCE_DIR}/bench/tempo/LineModel.cpp
  ${CMAKE_SOURCE_DIR}/bench/tempo/PartChange.cpp
  ${CMAKE_SOURCE_DIR}/bench/tempo/Hearing.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/PulseServer.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/HeardSound.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/StallWitness.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/SoundJudge.cpp
  ${CMAKE_SOURCE_DIR}/bench/tempo/Recording.cpp
  ${CMAKE_SOURCE_DIR}/bench/tempo/Session.cpp
  ${CMAKE_SOURCE_DIR}/bench/tempo/SoundTap.cpp
  ${PLINDOR_EMBED_SOURCE})
target_link_libraries(bench_tempo PRIVATE plindor_game)
target_compile_definitions(bench_tempo PRIVATE PLINDOR_DATA_DIR="${CMAKE_SOURCE_DIR}/data")
set_target_properties(bench_tempo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_tempo plindor_archives)
if(PLINDOR_TESTS)
  # The analysis and the judging checked on recordings made in memory with
  # known holes, clicks, offsets and leads: no server, no game.
  add_test(NAME Tempo.SelfTest COMMAND bench_tempo --self-test)
  set_tests_properties(Tempo.SelfTest PROPERTIES LABELS bench)
endif()
