# Not a test: a run's time and CPU with the check of what arrives on and off (bench/read_back.sh).
add_executable(bench_read_back ${CMAKE_CURRENT_LIST_DIR}/read_back_bench.cpp)
target_link_libraries(bench_read_back PRIVATE quillmere_core quillmere_platform Qt6::Core)
