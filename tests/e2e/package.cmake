# The Debian package builds, its desktop files validate, and the binary it ships starts.
add_test(NAME e2e_package
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-xvfb.sh ${CMAKE_CURRENT_LIST_DIR}/package/test_package.sh
                 ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
set_tests_properties(e2e_package PROPERTIES LABELS e2e TIMEOUT 300)
