# The assistant from the main window's button to text typed into xterm, under Xvfb + openbox,
# against the local HTTPS stand-in for the chat service.
add_test(NAME e2e_assistant
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-xvfb.sh
                 ${CMAKE_CURRENT_LIST_DIR}/assistant/test_assistant.sh $<TARGET_FILE:quillmere>
                 ${CMAKE_SOURCE_DIR}/tests/fixtures/chat/chat_server.py)
set_tests_properties(e2e_assistant PROPERTIES LABELS e2e TIMEOUT 120)
# A service that cuts its replies by UTF-16 units and sends control characters.
add_test(NAME e2e_assistant_sliced
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-xvfb.sh
                 ${CMAKE_CURRENT_LIST_DIR}/assistant/test_assistant.sh $<TARGET_FILE:quillmere>
                 ${CMAKE_SOURCE_DIR}/tests/fixtures/chat/chat_server.py sliced)
set_tests_properties(e2e_assistant_sliced PROPERTIES LABELS e2e TIMEOUT 400)
# A plain-http service behind proxy variables that streams without end.
add_test(NAME e2e_assistant_endless
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-xvfb.sh
                 ${CMAKE_CURRENT_LIST_DIR}/assistant/test_assistant.sh $<TARGET_FILE:quillmere>
                 ${CMAKE_SOURCE_DIR}/tests/fixtures/chat/chat_server.py endless)
set_tests_properties(e2e_assistant_endless PROPERTIES LABELS e2e TIMEOUT 400)
