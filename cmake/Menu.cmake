# Generators of the menu's data: the forms and MODULE files of the main
# menu, the loading screen and the game screen, the menu backdrop and its
# two interface sounds. Their outputs are committed under data/Base/, so
# nothing here runs during a normal build:
#   cmake --build <dir> --target menuart
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_custom_target(menuart
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/menuart/menuforms.py ${CMAKE_SOURCE_DIR}/data/Base
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/menuart/menuart.py ${CMAKE_SOURCE_DIR}/data/Base/MainMenu
    COMMENT "Generating the menu, loading-screen and game-screen forms and the menu art into data/Base"
    VERBATIM)
endif()
