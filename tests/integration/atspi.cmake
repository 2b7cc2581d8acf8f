# The accessibility-bus read-back against real GTK and Qt fields, each case on an X server and
# an accessibility bus of its own.
add_executable(test_atspi_read_back ${CMAKE_CURRENT_LIST_DIR}/atspi/test_atspi_read_back.cpp)
target_link_libraries(test_atspi_read_back PRIVATE quillmere_platform Qt6::Core GTest::gmock
                                                   GTest::gtest)
add_executable(atspi_qt_field ${CMAKE_CURRENT_LIST_DIR}/atspi/qt_field.cpp)
target_link_libraries(atspi_qt_field PRIVATE quillmere_options Qt6::Widgets)
target_compile_definitions(test_atspi_read_back PRIVATE
  QUILLMERE_GTK_FIELD="${CMAKE_CURRENT_LIST_DIR}/atspi/gtk_field.py"
  QUILLMERE_QT_FIELD="$<TARGET_FILE:atspi_qt_field>")
foreach(_case IN ITEMS Targets/FieldRead.* ReadBack.FieldReplaced* ReadBack.ApplicationNotOnTheBus*
                       ReadBack.ActiveWindowOfAnotherTitle*
                       ReadBack.TargetThatDoesNotAnswer* ReadBack.BusKilled*)
  string(REGEX REPLACE "[^A-Za-z]+" "_" _name "${_case}")
  string(REGEX REPLACE "_$" "" _name "${_name}")
  add_test(NAME atspi_read_back_${_name}
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-xvfb.sh ${CMAKE_SOURCE_DIR}/scripts/with-a11y-bus.sh
                   $<TARGET_FILE:test_atspi_read_back> --gtest_filter=${_case})
  set_tests_properties(atspi_read_back_${_name} PROPERTIES LABELS integration TIMEOUT 180)
endforeach()
# The bus's switch found off, and no session bus at all.
add_test(NAME atspi_bus_switch
         COMMAND env A11Y_BUS_OFF=1 ${CMAKE_SOURCE_DIR}/scripts/with-a11y-bus.sh
                 $<TARGET_FILE:test_atspi_read_back> --gtest_filter=BusSwitch.Switched*)
add_test(NAME atspi_no_bus
         COMMAND env DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/quillmere-no-bus
                 $<TARGET_FILE:test_atspi_read_back> --gtest_filter=BusSwitch.NoBus*)
set_tests_properties(atspi_bus_switch atspi_no_bus PROPERTIES LABELS integration TIMEOUT 60)
