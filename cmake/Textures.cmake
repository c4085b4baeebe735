# Texture tests build archives in memory with the archive writer.
if(TARGET test_render)
  target_sources(test_render PRIVATE ${CMAKE_SOURCE_DIR}/tools/packarchive/ArchiveWriter.cpp)
endif()
