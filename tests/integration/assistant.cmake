# The curl backend against a real HTTPS server on 127.0.0.1 with a throwaway CA.
add_executable(test_chat_https ${CMAKE_CURRENT_LIST_DIR}/test_chat_https.cpp)
target_link_libraries(test_chat_https PRIVATE quillmere_platform GTest::gmock GTest::gtest_main)
target_include_directories(test_chat_https PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(test_chat_https PRIVATE
  QUILLMERE_CHAT_SERVER_SCRIPT="${CMAKE_SOURCE_DIR}/tests/fixtures/chat/chat_server.py")
gtest_discover_tests(test_chat_https DISCOVERY_MODE PRE_TEST PROPERTIES LABELS integration)
