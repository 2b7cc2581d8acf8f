quillmere_unit_test(test_assistant_core
  ${CMAKE_CURRENT_LIST_DIR}/test_request_body.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_stream_lines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_chat_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_service_address.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_secret_mask.cpp)
