quillmere_unit_test(test_typing_run ${CMAKE_CURRENT_LIST_DIR}/test_typing_run.cpp)
quillmere_unit_test(test_imperfections ${CMAKE_CURRENT_LIST_DIR}/test_imperfections.cpp)
