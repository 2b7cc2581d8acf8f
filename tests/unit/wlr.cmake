# The Wayland backend's display-free logic: the keymap for a batch, compiled by libxkbcommon, and
# the route each character takes.
quillmere_unit_test(wlr_keymap_batch_test ${CMAKE_CURRENT_LIST_DIR}/wlr/keymap_batch_test.cpp)
target_link_libraries(wlr_keymap_batch_test PRIVATE quillmere_wlr_logic)
quillmere_unit_test(wlr_char_route_test ${CMAKE_CURRENT_LIST_DIR}/wlr/char_route_test.cpp)
target_link_libraries(wlr_char_route_test PRIVATE quillmere_wlr_logic)
