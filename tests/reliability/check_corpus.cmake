# Makes the corpus again into OUT and compares it, file by file, with the committed one in
# EXPECTED: the script and the files it made must not drift apart.
#   cmake -DPYTHON=... -DSCRIPT=... -DOUT=... -DEXPECTED=... -P check_corpus.cmake
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${PYTHON}" "${SCRIPT}" "${OUT}" RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "make_corpus.py failed (${made})")
endif()
file(GLOB fresh RELATIVE "${OUT}" "${OUT}/*")
file(GLOB committed RELATIVE "${EXPECTED}" "${EXPECTED}/*")
list(SORT fresh)
list(SORT committed)
if(NOT fresh STREQUAL committed)
  message(FATAL_ERROR "The script makes other files than the committed ones:\n${fresh}\nvs\n${committed}")
endif()
set(differ "")
foreach(name IN LISTS fresh)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUT}/${name}" "${EXPECTED}/${name}"
                  RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    list(APPEND differ "${name}")
  endif()
endforeach()
if(differ)
  message(FATAL_ERROR "Made again, these corpus files differ from the committed ones: ${differ}\n"
                      "Run python3 tests/data/make_corpus.py and commit the result.")
endif()
