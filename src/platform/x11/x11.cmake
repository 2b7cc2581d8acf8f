# X11 backends: XTest key injector and root-window hotkey grabs.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET GLOBAL xkbcommon)

# The display-free part (keymap lookup, session check, grab watch), linked alone by the unit
# tests.
add_library(quillmere_x11_logic STATIC ${CMAKE_CURRENT_LIST_DIR}/keymap_lookup.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/spare_plan.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/spare_record.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/layout_keys.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/spare_record_file.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/session_check.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/grab_watch.cpp)
target_link_libraries(quillmere_x11_logic PUBLIC quillmere_options PkgConfig::XKBCOMMON X11::X11
                                          PRIVATE quillmere_core)
target_include_directories(quillmere_x11_logic PUBLIC ${PROJECT_SOURCE_DIR}/src)

target_sources(quillmere_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/x11_backend.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/x11_errors.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/x11_keymap_reader.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/x11_key_injector.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/x11_hotkeys.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/x11_focus_watch.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/x11_windows.cpp)
target_link_libraries(quillmere_platform PRIVATE quillmere_x11_logic X11::Xtst X11::X11)
