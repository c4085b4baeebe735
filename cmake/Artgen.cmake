# Generators of the GUI art: the bitmap fonts (from the DejaVu fonts of the
# build machine) and the first style texture. Their outputs are committed
# under data/Base/GUI/, so nothing here runs during a normal build; the tools
# are compiled with everything else and run only through the `artgen` target:
#   cmake --build <dir> --target artgen

set(PLINDOR_DEJAVU_DIR "/usr/share/fonts/truetype/dejavu" CACHE PATH "Folder of the DejaVu TrueType fonts")
set(PLINDOR_GUI_DATA_DIR "${CMAKE_SOURCE_DIR}/data/Base/GUI")

add_executable(fontgen ${CMAKE_SOURCE_DIR}/tools/fontgen/FontGen.cpp)
target_link_libraries(fontgen PRIVATE m)
add_executable(stylegen ${CMAKE_SOURCE_DIR}/tools/stylegen/StyleGen.cpp)
target_link_libraries(stylegen PRIVATE m)

add_custom_target(artgen
  COMMAND fontgen ${PLINDOR_DEJAVU_DIR}/DejaVuSans.ttf 18 ${PLINDOR_GUI_DATA_DIR}/GuiFont
  COMMAND fontgen ${PLINDOR_DEJAVU_DIR}/DejaVuSans-Bold.ttf 40 ${PLINDOR_GUI_DATA_DIR}/DisplayFont
  COMMAND stylegen ${PLINDOR_DEJAVU_DIR}/DejaVuSans-Bold.ttf ${PLINDOR_GUI_DATA_DIR}/PlindorStyle
  DEPENDS fontgen stylegen
  COMMENT "Generating the GUI fonts and style texture into data/Base/GUI"
  VERBATIM)
