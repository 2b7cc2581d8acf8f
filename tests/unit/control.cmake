# The control channel and the command line, on sockets in a temporary directory.
quillmere_unit_test(test_control_channel ${CMAKE_CURRENT_LIST_DIR}/test_control_channel.cpp)
target_link_libraries(test_control_channel PRIVATE quillmere_control)
