# The assistant window: its widgets on their own, and its flows against the local HTTPS
# stand-in for the chat service (tests/fixtures/chat/chat_server.py).
quillmere_gui_test(test_assistant_window ${CMAKE_CURRENT_LIST_DIR}/test_assistant_window.cpp)

quillmere_gui_test(test_assistant_flows ${CMAKE_CURRENT_LIST_DIR}/test_assistant_flows.cpp)
target_compile_definitions(test_assistant_flows PRIVATE
  QUILLMERE_CHAT_SERVER_SCRIPT="${CMAKE_SOURCE_DIR}/tests/fixtures/chat/chat_server.py")
set_tests_properties(test_assistant_flows PROPERTIES LABELS "gui;integration" TIMEOUT 120)
