# Choosing the input backend, and what hotkey binding reports.
quillmere_unit_test(test_input_backend ${CMAKE_CURRENT_LIST_DIR}/test_input_backend.cpp)
target_link_libraries(test_input_backend PRIVATE quillmere_fake_backend)
# The registry this build carries: the order of its backends and what makes each fit.
quillmere_unit_test(test_registry ${CMAKE_CURRENT_LIST_DIR}/test_registry.cpp)
target_link_libraries(test_registry PRIVATE quillmere_platform)
