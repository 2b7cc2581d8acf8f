# The portal backend against a fake portal (Python and GLib's D-Bus) on a bus of the test's own.
add_executable(test_portal_backend ${CMAKE_CURRENT_LIST_DIR}/test_portal_backend.cpp)
target_link_libraries(test_portal_backend PRIVATE quillmere_platform quillmere_portal_logic
                                                  Qt6::DBus GTest::gmock GTest::gtest)
target_include_directories(test_portal_backend PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(test_portal_backend PRIVATE
  QUILLMERE_FAKE_PORTAL="${CMAKE_SOURCE_DIR}/tests/fixtures/portal/fake_portal.py")
gtest_discover_tests(test_portal_backend DISCOVERY_MODE PRE_TEST PROPERTIES LABELS integration
                     TIMEOUT 120)
