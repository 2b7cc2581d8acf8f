quillmere_unit_test(test_settings_file ${CMAKE_CURRENT_LIST_DIR}/test_settings_file.cpp)
# Safe reads and atomic writes against what each system can put in their way.
if(WIN32)
  target_sources(test_settings_file PRIVATE ${CMAKE_CURRENT_LIST_DIR}/windows/test_file_access_win.cpp)
else()
  target_sources(test_settings_file PRIVATE ${CMAKE_CURRENT_LIST_DIR}/test_file_access_posix.cpp)
endif()
