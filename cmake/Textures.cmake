# Texture tests build archives in memory with the archive writer.
if(TARGET test_render)
  target_sources(test_render PRIVATE ${CMAKE_SOURCE_DIR}/tools/packarchive/ArchiveWriter.cpp)
endif()

# The texture scene test loads the game's own data from the embedded archives.
if(TARGET test_render AND DEFINED PLINDOR_EMBED_SOURCE)
  target_sources(test_render PRIVATE ${PLINDOR_EMBED_SOURCE})
  add_dependencies(test_render plindor_archives)
endif()
