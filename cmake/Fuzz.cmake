# libFuzzer targets over the loaders of data files (fuzz/*Fuzz.cpp), built in
# the sanitizer build with clang when PLINDOR_FUZZ is on:
#   cmake -DCMAKE_CXX_COMPILER=clang++ -DPLINDOR_SANITIZE=ON -DPLINDOR_FUZZ=ON
# The libraries then carry libFuzzer's coverage instrumentation (the test
# programs still link and run as before); tools/run-fuzz.sh runs the targets.
option(PLINDOR_FUZZ "Build the libFuzzer targets (clang sanitizer build only)" OFF)

if(PLINDOR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT PLINDOR_SANITIZE)
    message(FATAL_ERROR "PLINDOR_FUZZ needs clang and PLINDOR_SANITIZE=ON")
  endif()
  foreach(library plindor_platform plindor_mfc plindor_engine plindor_render plindor_gui plindor_app plindor_game)
    target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)
  endforeach()

  # One target per loader; each links the layer its loader lives in.
  set(PLINDOR_FUZZ_TARGETS
    archive:ArchiveFuzz:plindor_engine
    level:LevelFuzz:plindor_game
    form:FormFuzz:plindor_gui
    font:FontFuzz:plindor_render
    image:ImageFuzz:plindor_platform
    sound:SoundFuzz:plindor_platform
    model:ModelFuzz:plindor_render
    stateblock:StateBlockFuzz:plindor_render
    gui:GuiFileFuzz:plindor_gui
    module:ModuleFuzz:plindor_app
    registry:RegistryFuzz:plindor_platform)
  add_custom_target(fuzz_all)
  foreach(entry ${PLINDOR_FUZZ_TARGETS})
    string(REPLACE ":" ";" parts ${entry})
    list(GET parts 0 name)
    list(GET parts 1 source)
    list(GET parts 2 layer)
    add_executable(fuzz_${name} ${CMAKE_SOURCE_DIR}/fuzz/${source}.cpp)
    target_link_libraries(fuzz_${name} PRIVATE ${layer})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(fuzz_all fuzz_${name})
  endforeach()
endif()
