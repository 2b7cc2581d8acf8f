# Not a test: prints how our client compares with curl -N on the same local stream.
add_executable(bench_stream ${CMAKE_CURRENT_LIST_DIR}/stream_bench.cpp)
target_link_libraries(bench_stream PRIVATE quillmere_platform)
target_include_directories(bench_stream PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(bench_stream PRIVATE
  QUILLMERE_CHAT_SERVER_SCRIPT="${CMAKE_SOURCE_DIR}/tests/fixtures/chat/chat_server.py")
