# The GUI system's own art (pointer arrow and text caret), committed under
# data/Base/GUI/; regenerate with
#   cmake --build <dir> --target guiart-data
add_executable(guiart ${CMAKE_SOURCE_DIR}/tools/guiart/GuiArt.cpp)
target_link_libraries(guiart PRIVATE m)
add_custom_target(guiart-data
  COMMAND guiart ${CMAKE_SOURCE_DIR}/data/Base/GUI/GuiPointers.png
  DEPENDS guiart
  COMMENT "Generating the pointer and caret texture into data/Base/GUI"
  VERBATIM)
