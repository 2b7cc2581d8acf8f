# The Wayland backend's display-free logic: the keymap for a batch, compiled by libxkbcommon.
quillmere_unit_test(wlr_keymap_batch_test ${CMAKE_CURRENT_LIST_DIR}/wlr/keymap_batch_test.cpp)
target_link_libraries(wlr_keymap_batch_test PRIVATE quillmere_wlr_logic)
