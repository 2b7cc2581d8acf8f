# The X11 backends' display-free logic: keymap lookup against layouts compiled by libxkbcommon.
quillmere_unit_test(x11_keymap_lookup_test ${CMAKE_CURRENT_LIST_DIR}/x11/keymap_lookup_test.cpp
                    ${CMAKE_CURRENT_LIST_DIR}/x11/xkb_fixture.cpp)
target_link_libraries(x11_keymap_lookup_test PRIVATE quillmere_x11_logic)
quillmere_unit_test(x11_grab_watch_test ${CMAKE_CURRENT_LIST_DIR}/x11/grab_watch_test.cpp)
target_link_libraries(x11_grab_watch_test PRIVATE quillmere_x11_logic)
quillmere_unit_test(x11_spare_plan_test ${CMAKE_CURRENT_LIST_DIR}/x11/spare_plan_test.cpp)
target_link_libraries(x11_spare_plan_test PRIVATE quillmere_x11_logic)
quillmere_unit_test(x11_spare_record_test ${CMAKE_CURRENT_LIST_DIR}/x11/spare_record_test.cpp
                    ${CMAKE_CURRENT_LIST_DIR}/x11/xkb_fixture.cpp)
target_link_libraries(x11_spare_record_test PRIVATE quillmere_x11_logic)
