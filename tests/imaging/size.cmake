# A copy's file size: sizes shown and typed, and the quality search under a size limit.
redumiro_add_test(NAME imaging_size_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_size_test.cpp ${CMAKE_CURRENT_LIST_DIR}/size_limit_test.cpp
  LIBS imaging_size platform)
