# What a copy carries of its photo's metadata: the EXIF reader and writer and the three choices.
# No widgets, no libraries: plain bytes in and out.
add_library(imaging_metadata STATIC
  ${CMAKE_CURRENT_LIST_DIR}/copy_metadata.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exif_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exif_writer.cpp
)
target_include_directories(imaging_metadata PUBLIC ${CMAKE_CURRENT_LIST_DIR})
set_target_properties(imaging_metadata PROPERTIES AUTOMOC OFF)
