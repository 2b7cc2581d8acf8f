# The accessibility bus's pure logic: how a target counts offsets, and the span around the caret.
quillmere_unit_test(atspi_text_units_test ${CMAKE_CURRENT_LIST_DIR}/atspi/text_units_test.cpp)
target_link_libraries(atspi_text_units_test PRIVATE quillmere_atspi_logic)
quillmere_unit_test(atspi_focus_book_test ${CMAKE_CURRENT_LIST_DIR}/atspi/focus_book_test.cpp)
target_link_libraries(atspi_focus_book_test PRIVATE quillmere_atspi_logic)
quillmere_unit_test(atspi_focus_check_test ${CMAKE_CURRENT_LIST_DIR}/atspi/focus_check_test.cpp)
target_link_libraries(atspi_focus_check_test PRIVATE quillmere_atspi_logic)
