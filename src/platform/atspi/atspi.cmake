# The accessibility bus (AT-SPI 2) over QtDBus: the read-back of the focused field and the
# focus watch for Wayland sessions. Its pure part (offset units, the span around the caret,
# the focus events' bookkeeping and the check before a keystroke) is linked alone by the unit tests.
add_library(quillmere_atspi_logic STATIC ${CMAKE_CURRENT_LIST_DIR}/text_units.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/focus_book.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/focus_check.cpp)
target_link_libraries(quillmere_atspi_logic PUBLIC quillmere_core)

target_sources(quillmere_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/atspi_bus.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/atspi_read_back.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/atspi_focus_watch.cpp)
target_link_libraries(quillmere_platform PRIVATE quillmere_atspi_logic Qt6::DBus)
