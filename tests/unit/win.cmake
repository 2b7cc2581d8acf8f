# The Windows backend's display-free logic, which builds and runs on Linux as well: the events a
# character becomes, the keystroke-order rule, what SendInput's answers mean, hotkey edges.
foreach(_win_test key_events keystroke_order send_outcome hotkey_edges)
  quillmere_unit_test(win_${_win_test}_test ${CMAKE_CURRENT_LIST_DIR}/win/${_win_test}_test.cpp)
  target_link_libraries(win_${_win_test}_test PRIVATE quillmere_win_logic)
endforeach()
