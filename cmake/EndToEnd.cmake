# The end-to-end suite: tests/e2e runs the built Plindor under Xvfb, one X
# server, working directory and configuration folder per case, so the cases
# run side by side under ctest -j. Each case keeps its screenshots in
# ${CMAKE_BINARY_DIR}/e2e/<case>/. The sanitizer build runs its own game.
if(PLINDOR_TESTS)
  file(GLOB e2e_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/*.cpp)
  # The launcher's resource script gives the cases its dialog's layout.
  # The sound server cases record the game through a private PulseAudio
  # server (tests/support/PulseServer.h) and judge what was heard.
  add_executable(test_e2e ${e2e_srcs} ${CMAKE_SOURCE_DIR}/tests/support/TestWorld.cpp
                 ${CMAKE_SOURCE_DIR}/launcher/LauncherResources.cpp
                 ${CMAKE_SOURCE_DIR}/tests/support/PulseServer.cpp ${CMAKE_SOURCE_DIR}/tests/support/HeardSound.cpp
                 ${CMAKE_SOURCE_DIR}/tests/support/StallWitness.cpp
                 ${CMAKE_SOURCE_DIR}/tests/support/SoundJudge.cpp)
  # The game links in only to seed and read back the high-score table of a
  # case's registry, the dialog framework to lay the launcher's template
  # out; the cases run the programs themselves.
  target_link_libraries(test_e2e PRIVATE plindor_game plindor_mfc GTest::gtest_main)
  # Faults the cases put into the game's process (tests/e2e/preload): a
  # library of its own, preloaded, built without the sanitizers, whose
  # runtime the game itself carries.
  add_library(e2e_injected_faults SHARED ${CMAKE_SOURCE_DIR}/tests/e2e/preload/InjectedFaults.cpp)
  target_link_libraries(e2e_injected_faults PRIVATE PkgConfig::SDL2 ${CMAKE_DL_LIBS})
  target_compile_options(e2e_injected_faults PRIVATE -fno-sanitize=all)
  target_link_options(e2e_injected_faults PRIVATE -fno-sanitize=all)
  # A program that crashes where it is told, for the crash note's own case.
  add_executable(e2e_crashes ${CMAKE_SOURCE_DIR}/tests/e2e/preload/Crashes.cpp)
  target_link_libraries(e2e_crashes PRIVATE PkgConfig::SDL2)
  target_compile_options(e2e_crashes PRIVATE -fno-sanitize=all)
  target_link_options(e2e_crashes PRIVATE -fno-sanitize=all)
  set_target_properties(e2e_crashes PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(test_e2e PRIVATE
    PLINDOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    PLINDOR_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    PLINDOR_E2E_DIR="${CMAKE_BINARY_DIR}/e2e"
    PLINDOR_E2E_FAULTS="$<TARGET_FILE:e2e_injected_faults>"
    PLINDOR_E2E_CRASHES="$<TARGET_FILE:e2e_crashes>")
  set_target_properties(test_e2e PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_dependencies(test_e2e Plindor LaunchPlindor e2e_injected_faults e2e_crashes)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/e2e)
  gtest_discover_tests(test_e2e
    TEST_PREFIX "e2e."
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/e2e
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 400 LABELS e2e)
  # The sound server cases judge drop-outs and clicks against a plain client
  # beside them: they run with no other case beside them, where ctest -j
  # would put a machine's worth of other work (read after the cases are
  # listed).
  set(e2e_serial ${CMAKE_BINARY_DIR}/e2e_serial.cmake)
  file(WRITE ${e2e_serial}
       "set_tests_properties(e2e.SoundServer.TheMusicNeverDropsOutNorClicksThroughADesktopSoundServer\n"
       "                     e2e.SoundServer.TheJudgeHearsTheGamesOwnBusyAudioThreadAsItsDropOut\n"
       "                     PROPERTIES RUN_SERIAL TRUE)\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${e2e_serial})
endif()
