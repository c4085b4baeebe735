# Generators of the two themed levels: board art, effects, backgrounds, game
# sounds, the songs and the level files. Their outputs are committed under
# data/Base/ (Ninja.xml, Robot.xml, BasePak.xml, Ninja/, Robot/, Music/), so
# nothing here runs during a normal build; regenerate by hand with
#   cmake --build <dir> --target levelgen
# The music step needs fluidsynth, the FluidR3 GM sound font
# (fluid-soundfont-gm) and sox with Ogg Vorbis support.

find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_custom_target(levelgen
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/levelgen/levelgen.py
            --data ${CMAKE_SOURCE_DIR}/data all
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tools/levelgen
    COMMENT "Generating the Ninja and Robot levels into data/Base"
    VERBATIM)
endif()
