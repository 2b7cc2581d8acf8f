# Windows' own: choosing the input backend (as on Linux), and the control channel over named
# pipes.
quillmere_unit_test(test_input_backend ${CMAKE_CURRENT_LIST_DIR}/../test_input_backend.cpp)
target_link_libraries(test_input_backend PRIVATE quillmere_fake_backend)
quillmere_unit_test(test_control_channel_win ${CMAKE_CURRENT_LIST_DIR}/test_control_channel_win.cpp)
target_link_libraries(test_control_channel_win PRIVATE quillmere_control Qt6::Network)
