# The README ships next to the programs: the link buttons of the menu and
# the launcher open it as a local page (from the program's folder, or the
# current directory).
configure_file(${CMAKE_SOURCE_DIR}/README.md ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/README.md COPYONLY)
