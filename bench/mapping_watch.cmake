# Not a test: counts keyboard mapping changes for the typing-rate benchmark.
find_package(X11 REQUIRED)
add_executable(bench_mapping_watch ${CMAKE_CURRENT_LIST_DIR}/mapping_watch.cpp)
target_link_libraries(bench_mapping_watch PRIVATE quillmere_options X11::X11)
