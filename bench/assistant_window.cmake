# Not a test: the stream of bench_stream shown in an assistant window, beside the client alone.
find_package(Qt6 REQUIRED COMPONENTS Test)
add_executable(bench_assistant_window ${CMAKE_CURRENT_LIST_DIR}/assistant_window_bench.cpp)
target_link_libraries(bench_assistant_window PRIVATE quillmere_gui quillmere_platform Qt6::Test)
target_include_directories(bench_assistant_window PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(bench_assistant_window PRIVATE
  QUILLMERE_CHAT_SERVER_SCRIPT="${CMAKE_SOURCE_DIR}/tests/fixtures/chat/chat_server.py")
