# End-to-end tests of the X11 backends; each runs under its own Xvfb + openbox.
add_executable(x11_type_driver ${CMAKE_CURRENT_LIST_DIR}/x11/type_driver.cpp)
target_link_libraries(x11_type_driver PRIVATE quillmere_platform)
add_executable(x11_qt_target ${CMAKE_CURRENT_LIST_DIR}/x11/qt_target.cpp)
target_link_libraries(x11_qt_target PRIVATE quillmere_options Qt6::Widgets)
add_executable(x11_hotkey_driver ${CMAKE_CURRENT_LIST_DIR}/x11/hotkey_driver.cpp)
target_link_libraries(x11_hotkey_driver PRIVATE quillmere_platform)

set(_x11_xvfb ${CMAKE_SOURCE_DIR}/scripts/with-xvfb.sh)
set(_x11_dir ${CMAKE_CURRENT_LIST_DIR}/x11)
set(_x11_text ${CMAKE_SOURCE_DIR}/tests/fixtures/x11/mixed.txt)
set(_x11_text_long ${CMAKE_SOURCE_DIR}/tests/fixtures/x11/many_spares.txt)
foreach(_target IN ITEMS xterm gtk)
  foreach(_setup IN ITEMS plain caps de us_ru)
    add_test(NAME x11_type_${_target}_${_setup}
             COMMAND ${_x11_xvfb} ${_x11_dir}/type_into.sh $<TARGET_FILE:x11_type_driver> ${_x11_text}
                     ${_target} ${_setup})
    set_tests_properties(x11_type_${_target}_${_setup} PROPERTIES LABELS e2e TIMEOUT 60)
  endforeach()
endforeach()

# Far more characters than the layout has spare keys, typed flat out: keys are remapped in
# batches and reused while the target is still reading them. They get eight levels through a
# level-five key, and four while Num Lock or Caps Lock is on; Caps Lock turned on mid-run takes
# them back to four (Qt read some of the eight otherwise).
foreach(_case IN ITEMS xterm:plain xterm:caps gtk:numlock qt:plain qt:caps_midway)
  string(REPLACE ":" ";" _parts ${_case})
  list(GET _parts 0 _target)
  list(GET _parts 1 _setup)
  set(_name x11_type_${_target}_many_spares)
  if(NOT _setup STREQUAL plain)
    set(_name ${_name}_${_setup})
  endif()
  add_test(NAME ${_name}
           COMMAND env QT_TARGET=$<TARGET_FILE:x11_qt_target> ${_x11_xvfb} ${_x11_dir}/type_into.sh
                   $<TARGET_FILE:x11_type_driver> ${_x11_text_long} ${_target} ${_setup})
  set_tests_properties(${_name} PROPERTIES LABELS e2e TIMEOUT 90)
endforeach()

# Chromium on X11: the mixed text, characters above U+FFFF among them, arrives exactly in a
# <textarea>, on a US and a German layout.
foreach(_setup IN ITEMS plain de)
  add_test(NAME x11_type_chromium_${_setup}
           COMMAND ${_x11_xvfb} ${_x11_dir}/type_into.sh $<TARGET_FILE:x11_type_driver>
                   ${CMAKE_SOURCE_DIR}/tests/fixtures/wayland/chromium_mixed.txt chromium ${_setup})
  set_tests_properties(x11_type_chromium_${_setup} PROPERTIES LABELS e2e TIMEOUT 120)
endforeach()

add_test(NAME x11_hotkeys COMMAND ${_x11_xvfb} ${_x11_dir}/hotkeys.sh $<TARGET_FILE:x11_hotkey_driver>)
set_tests_properties(x11_hotkeys PROPERTIES LABELS e2e TIMEOUT 60)

# The focus watch, through the window manager's active window and without a window manager.
add_executable(x11_focus_driver ${CMAKE_CURRENT_LIST_DIR}/x11/focus_driver.cpp)
target_link_libraries(x11_focus_driver PRIVATE quillmere_platform)
add_test(NAME x11_focus_watch COMMAND ${_x11_xvfb} ${_x11_dir}/focus_watch.sh $<TARGET_FILE:x11_focus_driver>)
add_test(NAME x11_focus_watch_no_wm
         COMMAND env XVFB_NO_WM=1 ${_x11_xvfb} ${_x11_dir}/focus_watch.sh $<TARGET_FILE:x11_focus_driver>)
set_tests_properties(x11_focus_watch x11_focus_watch_no_wm PROPERTIES LABELS e2e TIMEOUT 90)
# Keystrokes kept to one window while another client moves the focus as fast as it can.
add_test(NAME x11_focus_keep
         COMMAND env XVFB_NO_WM=1 ${_x11_xvfb} ${_x11_dir}/focus_keep.sh $<TARGET_FILE:x11_focus_driver> 2000)
set_tests_properties(x11_focus_keep PROPERTIES LABELS e2e TIMEOUT 300)
