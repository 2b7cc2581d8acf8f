# The Wayland virtual-keyboard backend: its own protocol stubs, made by wayland-scanner.
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)

set(_wlr_xml ${CMAKE_CURRENT_LIST_DIR}/virtual_keyboard_v1.xml)
set(_wlr_gen ${CMAKE_CURRENT_BINARY_DIR}/wlr_protocol)
add_custom_command(
  OUTPUT ${_wlr_gen}/virtual_keyboard_v1_client.h ${_wlr_gen}/virtual_keyboard_v1_protocol.c
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_wlr_gen}
  COMMAND ${WAYLAND_SCANNER} client-header ${_wlr_xml} ${_wlr_gen}/virtual_keyboard_v1_client.h
  COMMAND ${WAYLAND_SCANNER} private-code ${_wlr_xml} ${_wlr_gen}/virtual_keyboard_v1_protocol.c
  DEPENDS ${_wlr_xml}
  VERBATIM)

# The keymap for a batch of characters, display-free, linked alone by the unit tests.
add_library(quillmere_wlr_logic STATIC ${CMAKE_CURRENT_LIST_DIR}/keymap_batch.cpp)
target_link_libraries(quillmere_wlr_logic PUBLIC quillmere_options PkgConfig::XKBCOMMON)
target_include_directories(quillmere_wlr_logic PUBLIC ${PROJECT_SOURCE_DIR}/src)

target_sources(quillmere_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/wlr_backend.cpp
                                          ${_wlr_gen}/virtual_keyboard_v1_protocol.c)
target_include_directories(quillmere_platform PRIVATE ${_wlr_gen})
target_link_libraries(quillmere_platform PRIVATE quillmere_wlr_logic PkgConfig::WAYLAND_CLIENT)

include(${CMAKE_CURRENT_LIST_DIR}/input_method.cmake)
