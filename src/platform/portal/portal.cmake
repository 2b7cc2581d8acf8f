# The desktop portal backend (GNOME, KDE): RemoteDesktop keystrokes and GlobalShortcuts over
# QtDBus. Its display-free part (request paths, the restore token file, what a layout can
# type) is linked alone by the unit tests.
add_library(quillmere_portal_logic STATIC ${CMAKE_CURRENT_LIST_DIR}/layout_coverage.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/portal_logic.cpp)
target_link_libraries(quillmere_portal_logic PUBLIC quillmere_core PkgConfig::XKBCOMMON)

target_sources(quillmere_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/portal_backend.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/portal_link.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/portal_link.h)
target_link_libraries(quillmere_platform PRIVATE quillmere_portal_logic Qt6::DBus)
