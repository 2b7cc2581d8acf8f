# Not a test: the typing rate under Wine against the speed asked for (bench/wine_typing_rate.sh).
# Part of the Windows build, whose preset builds no other benchmark.
add_executable(bench_pacing_win ${CMAKE_CURRENT_LIST_DIR}/pacing_win.cpp)
target_compile_definitions(bench_pacing_win PRIVATE NOMINMAX WIN32_LEAN_AND_MEAN)
target_link_options(bench_pacing_win PRIVATE -municode)
target_link_libraries(bench_pacing_win PRIVATE quillmere_platform quillmere_core user32)
