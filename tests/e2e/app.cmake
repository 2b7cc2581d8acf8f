# End-to-end tests of the real binary; each runs under its own Xvfb + openbox.
function(quillmere_e2e_test name script)
  add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-xvfb.sh
                                ${CMAKE_CURRENT_LIST_DIR}/app/${script} $<TARGET_FILE:quillmere> ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS e2e TIMEOUT 300)
endfunction()

quillmere_e2e_test(e2e_main_window test_main_window.sh)
