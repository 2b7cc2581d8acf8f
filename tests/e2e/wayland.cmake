# End-to-end tests on Wayland; each runs under its own headless sway (scripts/with-sway.sh),
# as an unprivileged user when ctest runs as root.
set(_wl_sway ${CMAKE_SOURCE_DIR}/scripts/with-sway.sh)
set(_wl_dir ${CMAKE_CURRENT_LIST_DIR}/wayland)
set(_wl_text ${CMAKE_SOURCE_DIR}/tests/fixtures/x11/mixed.txt)

# The harness with wtype as the typing peer: the mixed text arrives exactly in both targets.
foreach(_target IN ITEMS foot gtk)
  foreach(_layout IN ITEMS us de)
    add_test(NAME wayland_peer_${_target}_${_layout}
             COMMAND ${_wl_sway} ${_wl_dir}/type_into.sh wtype ${_wl_text} ${_target} ${_layout})
    set_tests_properties(wayland_peer_${_target}_${_layout} PROPERTIES LABELS e2e TIMEOUT 120
                         ENVIRONMENT SWAY_LAYOUT=${_layout})
  endforeach()
endforeach()

# Our virtual-keyboard backend: the mixed text, and one with more distinct characters than a
# keymap holds, arrive exactly in both targets on both layouts.
foreach(_target IN ITEMS foot gtk)
  foreach(_layout IN ITEMS us de)
    add_test(NAME wayland_type_${_target}_${_layout}
             COMMAND ${_wl_sway} ${_wl_dir}/type_into.sh $<TARGET_FILE:x11_type_driver> ${_wl_text}
                     ${_target} ${_layout})
    set_tests_properties(wayland_type_${_target}_${_layout} PROPERTIES LABELS e2e TIMEOUT 120
                         ENVIRONMENT SWAY_LAYOUT=${_layout})
  endforeach()
endforeach()
# Chromium as a native Wayland client, which reads a key by its place as well as its key symbol
# and a character above U+FFFF only from its text input: the mixed text arrives exactly on
# both layouts.
set(_wl_chromium_text ${CMAKE_SOURCE_DIR}/tests/fixtures/wayland/chromium_mixed.txt)
foreach(_layout IN ITEMS us de)
  add_test(NAME wayland_type_chromium_${_layout}
           COMMAND ${_wl_sway} ${_wl_dir}/type_into.sh $<TARGET_FILE:x11_type_driver>
                   ${_wl_chromium_text} chromium ${_layout})
  set_tests_properties(wayland_type_chromium_${_layout} PROPERTIES LABELS e2e TIMEOUT 180
                       ENVIRONMENT SWAY_LAYOUT=${_layout})
endforeach()
add_test(NAME wayland_type_foot_many_characters
         COMMAND ${_wl_sway} ${_wl_dir}/type_into.sh $<TARGET_FILE:x11_type_driver>
                 ${CMAKE_SOURCE_DIR}/tests/fixtures/wayland/many_characters.txt foot us)
set_tests_properties(wayland_type_foot_many_characters PROPERTIES LABELS e2e TIMEOUT 120)

# Another input method on the seat: named by --version --verbose, keys still typed, a character
# above U+FFFF refused before the first keystroke.
add_test(NAME wayland_input_method_taken
         COMMAND ${_wl_sway} ${_wl_dir}/input_method_taken.sh $<TARGET_FILE:quillmere>
                 $<TARGET_FILE:x11_type_driver>)
set_tests_properties(wayland_input_method_taken PROPERTIES LABELS e2e TIMEOUT 120)

# The binary as a native Wayland client.
add_test(NAME wayland_app_starts
         COMMAND ${_wl_sway} ${_wl_dir}/app_starts.sh $<TARGET_FILE:quillmere>)
set_tests_properties(wayland_app_starts PROPERTIES LABELS e2e TIMEOUT 120)

# The binary on Wayland, driven by its control commands as compositor key bindings run them:
# the whole text, --stop and --toggle-pause into foot; the whole text into a GTK field on a
# German layout.
add_test(NAME wayland_app_control
         COMMAND ${_wl_sway} ${_wl_dir}/app_control.sh $<TARGET_FILE:quillmere> ${_wl_text} foot us)
set_tests_properties(wayland_app_control PROPERTIES LABELS e2e TIMEOUT 180)
add_test(NAME wayland_app_gtk_de
         COMMAND ${_wl_sway} ${_wl_dir}/app_control.sh $<TARGET_FILE:quillmere> ${_wl_text} gtk de
                 whole)
set_tests_properties(wayland_app_gtk_de PROPERTIES LABELS e2e TIMEOUT 180 ENVIRONMENT SWAY_LAYOUT=de)

# The binary on Wayland into Chromium with typos and retypes on: the mixed text, and 400
# distinct characters (50 above U+FFFF) that take several keymaps, on both layouts.
foreach(_layout IN ITEMS us de)
  foreach(_text IN ITEMS mixed many)
    add_test(NAME wayland_app_chromium_${_text}_${_layout}
             COMMAND ${_wl_sway} ${_wl_dir}/app_chromium.sh $<TARGET_FILE:quillmere>
                     ${CMAKE_SOURCE_DIR}/tests/fixtures/wayland/chromium_${_text}.txt ${_layout})
    set_tests_properties(wayland_app_chromium_${_text}_${_layout} PROPERTIES LABELS e2e
                         TIMEOUT 300 ENVIRONMENT SWAY_LAYOUT=${_layout})
  endforeach()
endforeach()

# The binary on a headless KWin through KDE's desktop portal (scripts/with-kwin.sh): the whole
# text into a GTK field on a US layout, then --stop mid-text; the whole text on a German one.
set(_kde_kwin ${CMAKE_SOURCE_DIR}/scripts/with-kwin.sh)
set(_kde_dir ${CMAKE_CURRENT_LIST_DIR}/kde)
add_test(NAME kde_portal_app_us
         COMMAND ${_kde_kwin} ${_kde_dir}/portal_app.sh $<TARGET_FILE:quillmere>
                 ${CMAKE_SOURCE_DIR}/tests/fixtures/kde/us.txt stop)
add_test(NAME kde_portal_app_de
         COMMAND ${_kde_kwin} ${_kde_dir}/portal_app.sh $<TARGET_FILE:quillmere>
                 ${CMAKE_SOURCE_DIR}/tests/fixtures/kde/de.txt)
set_tests_properties(kde_portal_app_us kde_portal_app_de PROPERTIES LABELS e2e TIMEOUT 240)
set_tests_properties(kde_portal_app_de PROPERTIES ENVIRONMENT KWIN_LAYOUT=de)

# A mouse for sway: a virtual pointer (our own protocol description) driven from standard input.
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
set(_wl_gen ${CMAKE_CURRENT_BINARY_DIR}/wayland_protocol)
add_custom_command(
  OUTPUT ${_wl_gen}/virtual_pointer_v1_client.h ${_wl_gen}/virtual_pointer_v1_protocol.c
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_wl_gen}
  COMMAND ${WAYLAND_SCANNER} client-header ${_wl_dir}/virtual_pointer_v1.xml
          ${_wl_gen}/virtual_pointer_v1_client.h
  COMMAND ${WAYLAND_SCANNER} private-code ${_wl_dir}/virtual_pointer_v1.xml
          ${_wl_gen}/virtual_pointer_v1_protocol.c
  DEPENDS ${_wl_dir}/virtual_pointer_v1.xml
  VERBATIM)
add_executable(wayland_pointer_driver ${_wl_dir}/pointer_driver.cpp
                                      ${_wl_gen}/virtual_pointer_v1_client.h
                                      ${_wl_gen}/virtual_pointer_v1_protocol.c)
target_include_directories(wayland_pointer_driver PRIVATE ${_wl_gen})
target_link_libraries(wayland_pointer_driver PRIVATE quillmere_options PkgConfig::WAYLAND_CLIENT)

# The overlay as a layer surface: above foot while the run types into it with the focus there,
# at its corner in its colours, dragged by the mouse without taking the focus, gone after the
# run.
add_test(NAME wayland_app_overlay
         COMMAND ${_wl_sway} ${_wl_dir}/app_overlay.sh $<TARGET_FILE:quillmere> ${_wl_text} foot
                 $<TARGET_FILE:wayland_pointer_driver>)
set_tests_properties(wayland_app_overlay PROPERTIES LABELS e2e TIMEOUT 180)

# The focus watch over the accessibility bus, on a bus of the test's own: it follows the focus
# from a GTK field to another application and back, and a terminal off the bus is unseen.
add_executable(bus_focus_driver ${_wl_dir}/bus_focus_driver.cpp)
target_link_libraries(bus_focus_driver PRIVATE quillmere_platform Qt6::Core)
add_test(NAME wayland_bus_focus_watch
         COMMAND ${_wl_sway} ${CMAKE_SOURCE_DIR}/scripts/with-a11y-bus.sh ${_wl_dir}/bus_focus.sh
                 $<TARGET_FILE:bus_focus_driver>)
set_tests_properties(wayland_bus_focus_watch PROPERTIES LABELS e2e TIMEOUT 180)

# The app's focus guard through the accessibility bus: held while the focus is on another
# application, on again when it is back; a target off the bus leaves it off and says so. The bus
# tells of the change 20 to 100 ms late, but before each keystroke the guard asks sway's own
# list of windows, which knows at once: nothing but the one keystroke in flight at the moment
# of the change may reach the other window.
foreach(_target gtk foot)
  add_test(NAME wayland_app_bus_guard_${_target}
           COMMAND ${_wl_sway} ${CMAKE_SOURCE_DIR}/scripts/with-a11y-bus.sh
                   ${_wl_dir}/app_bus_guard.sh $<TARGET_FILE:quillmere> ${_wl_text} ${_target})
  set_tests_properties(wayland_app_bus_guard_${_target} PROPERTIES LABELS e2e TIMEOUT 240)
endforeach()
