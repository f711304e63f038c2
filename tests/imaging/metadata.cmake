# What a copy carries of its photo's metadata: the EXIF reader and writer, the choices, the
# encoder writing the block, and exiftool reading the copies.
redumiro_add_test(NAME imaging_metadata_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/exif_reader_test.cpp ${CMAKE_CURRENT_LIST_DIR}/copy_metadata_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/copy_exif_jpeg_test.cpp
  LIBS imaging_metadata platform)
