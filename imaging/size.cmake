# A copy's file size: sizes shown and typed in people's units, and the quality search under a
# size limit. No widgets; links only platform (the encoder).
add_library(imaging_size STATIC
  ${CMAKE_CURRENT_LIST_DIR}/file_size.cpp
  ${CMAKE_CURRENT_LIST_DIR}/size_limit.cpp
)
target_include_directories(imaging_size PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(imaging_size PUBLIC platform)
set_target_properties(imaging_size PROPERTIES AUTOMOC OFF)
