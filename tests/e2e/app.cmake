# End-to-end tests of the real binary; each runs under its own Xvfb + openbox.
function(quillmere_e2e_test name script)
  add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-xvfb.sh
                                ${CMAKE_CURRENT_LIST_DIR}/app/${script} $<TARGET_FILE:quillmere> ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS e2e TIMEOUT 300)
endfunction()

quillmere_e2e_test(e2e_main_window test_main_window.sh)

set(_mixed ${CMAKE_SOURCE_DIR}/tests/fixtures/x11/mixed.txt)
foreach(_case IN ITEMS "xterm;exact" "gtk;exact" "gtk;mistakes" "gtk;caps" "xterm;de"
                      "gtk;us_ru" "xterm;f7" "xterm;f6" "xterm;f6_taps")
  list(GET _case 0 _target)
  list(GET _case 1 _mode)
  quillmere_e2e_test(e2e_typing_${_target}_${_mode} test_typing.sh ${_mixed} ${_target} ${_mode})
endforeach()

# A busy desktop: the mixed text at a slow, a middling and the fastest speed.
foreach(_target IN ITEMS xterm gtk)
  foreach(_speed IN ITEMS 15 60 200)
    quillmere_e2e_test(e2e_typing_${_target}_loaded_${_speed} test_typing.sh ${_mixed} ${_target}
                       loaded_${_speed})
  endforeach()
endforeach()
# Typos and retypes around emoji sequences, flags and letters with marks, which an editor
# erases whole.
quillmere_e2e_test(e2e_typing_gtk_mistakes_clusters test_typing.sh
                   ${CMAKE_SOURCE_DIR}/tests/fixtures/x11/clusters.txt gtk mistakes)

quillmere_e2e_test(e2e_overlay_run test_overlay.sh full)
add_test(NAME e2e_overlay_wide_screen_stop
         COMMAND env XVFB_SCREEN=1600x1050x24 ${CMAKE_SOURCE_DIR}/scripts/with-xvfb.sh
                 ${CMAKE_CURRENT_LIST_DIR}/app/test_overlay.sh $<TARGET_FILE:quillmere> stop)
set_tests_properties(e2e_overlay_wide_screen_stop PROPERTIES LABELS e2e TIMEOUT 120)
quillmere_e2e_test(e2e_settings_restart test_settings_restart.sh)
foreach(_signal IN ITEMS TERM KILL)
  quillmere_e2e_test(e2e_killed_mid_run_${_signal} test_killed.sh ${_signal})
endforeach()
quillmere_e2e_test(e2e_hostile_files test_hostile_files.sh)
# The home directory on a full disk and read-only: nothing the user had is lost.
quillmere_e2e_test(e2e_full_disk test_full_disk.sh)
# What stands where the record of remapped keys and the control socket lie.
quillmere_e2e_test(e2e_hostile_record test_hostile_record.sh)
quillmere_e2e_test(e2e_control_place test_control_place.sh)
# The control command a desktop shortcut runs, reaching the running instance; one instance.
foreach(_mode IN ITEMS stop pause)
  quillmere_e2e_test(e2e_control_${_mode} test_control.sh ${_mixed} ${_mode})
endforeach()
# The focus guard, resume after a stop, and "Finish in".
foreach(_mode IN ITEMS focus resume finish)
  quillmere_e2e_test(e2e_focus_${_mode} test_focus.sh ${_mode})
endforeach()
# "Check what arrives, and mend it" against targets that change what they receive, under an
# accessibility bus of the test's own: mode, then the text typed.
set(_a11y_texts ${CMAKE_SOURCE_DIR}/tests/fixtures/a11y)
foreach(_case IN ITEMS editor:program.txt dropper:dropper_typed.txt writer:writer.txt qt:emoji.txt
                      textless:textless_typed.txt)
  string(REPLACE ":" ";" _parts ${_case})
  list(GET _parts 0 _mode)
  list(GET _parts 1 _text)
  add_test(NAME e2e_read_back_${_mode}
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-xvfb.sh ${CMAKE_SOURCE_DIR}/scripts/with-a11y-bus.sh
                   ${CMAKE_CURRENT_LIST_DIR}/app/test_read_back.sh $<TARGET_FILE:quillmere> ${_mode}
                   ${_a11y_texts}/${_text} $<TARGET_FILE:x11_qt_target>)
  set_tests_properties(e2e_read_back_${_mode} PROPERTIES LABELS e2e TIMEOUT 420)
endforeach()
