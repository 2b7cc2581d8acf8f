target_sources(quillmere_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/https_stream_curl.cpp)
target_link_libraries(quillmere_platform PRIVATE CURL::libcurl)
