# Windows backend: SendInput keystrokes, RegisterHotKey hotkeys, the foreground-window watch.
# Safe to include more than once and from a project of its own (tests/windows). The
# display-free logic builds on every system, so its unit tests also run on Linux.
include_guard(GLOBAL)
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH _win_platform_dir)
cmake_path(GET _win_platform_dir PARENT_PATH QUILLMERE_WIN_SRC_DIR)

add_library(quillmere_win_logic STATIC ${CMAKE_CURRENT_LIST_DIR}/key_events.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/keystroke_order.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/send_outcome.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/hotkey_edges.cpp)
target_link_libraries(quillmere_win_logic PUBLIC quillmere_options)
target_include_directories(quillmere_win_logic PUBLIC ${QUILLMERE_WIN_SRC_DIR})

# The parts that call Windows; they need the core's port headers only.
set(QUILLMERE_WIN_INPUT_SOURCES ${CMAKE_CURRENT_LIST_DIR}/win_backend.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/win_key_injector.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/win_hotkeys.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/win_focus_watch.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/win_inputs.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/win_text.cpp)
set(QUILLMERE_WIN_INPUT_DEFINITIONS NOMINMAX WIN32_LEAN_AND_MEAN)
set(QUILLMERE_WIN_INPUT_LIBRARIES quillmere_win_logic user32 advapi32)

if(WIN32 AND TARGET quillmere_platform)
  target_sources(quillmere_platform PRIVATE ${QUILLMERE_WIN_INPUT_SOURCES})
  target_compile_definitions(quillmere_platform PRIVATE ${QUILLMERE_WIN_INPUT_DEFINITIONS})
  target_link_libraries(quillmere_platform PRIVATE ${QUILLMERE_WIN_INPUT_LIBRARIES})
endif()
