# The control channel and the command line, on sockets in a temporary directory.
# Qt's QLocalSocket and QLocalServer stand in there for the clients and instances of versions
# before the channel's own sockets: the test is the one thing that links QtNetwork.
find_package(Qt6 REQUIRED COMPONENTS Network)
quillmere_unit_test(test_control_channel ${CMAKE_CURRENT_LIST_DIR}/test_control_channel.cpp)
target_link_libraries(test_control_channel PRIVATE quillmere_control Qt6::Network)
