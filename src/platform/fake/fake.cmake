# An input backend around any injector, with hotkeys a test presses: the core's ports only.
add_library(quillmere_fake_backend STATIC ${CMAKE_CURRENT_LIST_DIR}/fake_backend.cpp)
target_link_libraries(quillmere_fake_backend PUBLIC quillmere_core)
