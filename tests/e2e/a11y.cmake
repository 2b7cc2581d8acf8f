# The accessibility test targets (a code editor, a view that drops every 40th character, a
# window with no text on the bus), each proved under Xvfb with an accessibility bus of its own:
# xdotool types into it, it holds what it should, and the reader reads that back.
add_executable(bus_read_driver ${CMAKE_CURRENT_LIST_DIR}/a11y/bus_read_driver.cpp)
target_link_libraries(bus_read_driver PRIVATE quillmere_platform Qt6::Core)
set(_a11y_fixtures ${CMAKE_SOURCE_DIR}/tests/fixtures/a11y)
foreach(_case IN ITEMS code_editor:editor dropping_view:dropper textless_window:textless)
  string(REPLACE ":" ";" _parts ${_case})
  list(GET _parts 0 _target)
  list(GET _parts 1 _fixture)
  set(_holds ${_a11y_fixtures}/${_fixture}_holds.txt)
  if(NOT EXISTS ${_holds})
    set(_holds ${_a11y_fixtures}/${_fixture}_typed.txt)
  endif()
  add_test(NAME a11y_target_${_target}
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-xvfb.sh ${CMAKE_SOURCE_DIR}/scripts/with-a11y-bus.sh
                   ${CMAKE_CURRENT_LIST_DIR}/a11y/prove_target.sh $<TARGET_FILE:bus_read_driver> ${_target}
                   ${_a11y_fixtures}/${_fixture}_typed.txt ${_holds})
  set_tests_properties(a11y_target_${_target} PROPERTIES LABELS e2e TIMEOUT 120)
endforeach()
