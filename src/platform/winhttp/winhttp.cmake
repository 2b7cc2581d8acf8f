# HTTPS through WinHTTP (Windows builds only): Schannel, the system's certificate store and
# proxy settings, so Windows needs no libcurl or OpenSSL of ours.
target_sources(quillmere_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/https_stream_winhttp.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/proxy_route.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/winhttp_text.cpp)
target_link_libraries(quillmere_platform PRIVATE winhttp)
