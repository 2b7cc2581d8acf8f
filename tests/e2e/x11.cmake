# End-to-end tests of the X11 backends; each runs under its own Xvfb + openbox.
add_executable(x11_type_driver ${CMAKE_CURRENT_LIST_DIR}/x11/type_driver.cpp)
target_link_libraries(x11_type_driver PRIVATE quillmere_platform)
add_executable(x11_hotkey_driver ${CMAKE_CURRENT_LIST_DIR}/x11/hotkey_driver.cpp)
target_link_libraries(x11_hotkey_driver PRIVATE quillmere_platform)
