# Reading the target back: offsets, the comparison, the mend plan, and runs through a model field.
quillmere_unit_test(test_mend_plan ${CMAKE_CURRENT_LIST_DIR}/test_mend_plan.cpp)
quillmere_unit_test(test_read_back_run ${CMAKE_CURRENT_LIST_DIR}/test_read_back_run.cpp)
