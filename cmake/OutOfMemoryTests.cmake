# The out-of-memory cases: tests/outofmemory replaces the program's operator
# new so that a case can make the allocations it chooses fail. They are a
# program of their own, so that every other test keeps the sanitizer's own
# allocator and its checks.
if(PLINDOR_TESTS)
  file(GLOB oom_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/outofmemory/*.cpp)
  add_executable(test_outofmemory ${oom_srcs} ${CMAKE_SOURCE_DIR}/tests/support/TestWorld.cpp
                 ${CMAKE_SOURCE_DIR}/tools/packarchive/ArchiveWriter.cpp)
  # The texture manager with what it stands on: the renderer, the device
  # and texture stand-ins.
  target_link_libraries(test_outofmemory PRIVATE plindor_render GTest::gtest_main)
  target_compile_definitions(test_outofmemory PRIVATE PLINDOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set_target_properties(test_outofmemory PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(oom_run_dir ${CMAKE_BINARY_DIR}/testrun/outofmemory)
  file(MAKE_DIRECTORY ${oom_run_dir})
  gtest_discover_tests(test_outofmemory
    TEST_PREFIX "outofmemory."
    WORKING_DIRECTORY ${oom_run_dir}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 LABELS outofmemory)
endif()
