# The portal backend's display-free logic: request paths, the restore token file, and what a
# layout compiled by libxkbcommon can type.
quillmere_unit_test(portal_logic_test ${CMAKE_CURRENT_LIST_DIR}/portal/portal_logic_test.cpp)
target_link_libraries(portal_logic_test PRIVATE quillmere_portal_logic)
