# Not a test: prints the run time of a 1,000-word text against what its settings ask for.
add_executable(bench_pacing ${CMAKE_CURRENT_LIST_DIR}/pacing_bench.cpp)
target_link_libraries(bench_pacing PRIVATE quillmere_core)
