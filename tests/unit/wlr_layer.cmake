# The layer-shell overlay's display-free logic: its margins on the output and its dragging.
quillmere_unit_test(wlr_overlay_place_test ${CMAKE_CURRENT_LIST_DIR}/wlr/overlay_place_test.cpp)
target_link_libraries(wlr_overlay_place_test PRIVATE quillmere_layer_logic)
