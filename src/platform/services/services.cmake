# The HTTPS stream and the keychain as a module the app loads at their first use, so neither
# libcurl nor QtKeychain is loaded before the first window (tests link them directly).
add_library(quillmere_services MODULE ${CMAKE_CURRENT_LIST_DIR}/services_module.cpp)
target_link_libraries(quillmere_services PRIVATE quillmere_platform)
# Beside the quillmere binary in the build tree, where the app looks first.
set_target_properties(quillmere_services PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
install(TARGETS quillmere_services LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/quillmere)
