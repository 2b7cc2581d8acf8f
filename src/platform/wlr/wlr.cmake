# The Wayland virtual-keyboard backend: its own protocol stubs, made by wayland-scanner.
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)

set(_wlr_gen ${CMAKE_CURRENT_BINARY_DIR}/wlr_protocol)
# The client stubs of one of our protocol descriptions (STEM.xml beside this file).
function(quillmere_wayland_stubs stem)
  set(_xml ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${stem}.xml)
  add_custom_command(
    OUTPUT ${_wlr_gen}/${stem}_client.h ${_wlr_gen}/${stem}_protocol.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_wlr_gen}
    COMMAND ${WAYLAND_SCANNER} client-header ${_xml} ${_wlr_gen}/${stem}_client.h
    COMMAND ${WAYLAND_SCANNER} private-code ${_xml} ${_wlr_gen}/${stem}_protocol.c
    DEPENDS ${_xml}
    VERBATIM)
endfunction()
quillmere_wayland_stubs(virtual_keyboard_v1)
quillmere_wayland_stubs(foreign_toplevel_v1)

# The keymap for a batch of characters, display-free, linked alone by the unit tests.
add_library(quillmere_wlr_logic STATIC ${CMAKE_CURRENT_LIST_DIR}/keymap_batch.cpp)
target_link_libraries(quillmere_wlr_logic PUBLIC quillmere_options PkgConfig::XKBCOMMON)
target_include_directories(quillmere_wlr_logic PUBLIC ${PROJECT_SOURCE_DIR}/src)

target_sources(quillmere_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/wlr_backend.cpp
                                          ${_wlr_gen}/virtual_keyboard_v1_protocol.c
                                          ${CMAKE_CURRENT_LIST_DIR}/wayland_dispatch.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/toplevel_list.cpp
                                          ${_wlr_gen}/foreign_toplevel_v1_protocol.c)
target_include_directories(quillmere_platform PRIVATE ${_wlr_gen})
target_link_libraries(quillmere_platform PRIVATE quillmere_wlr_logic PkgConfig::WAYLAND_CLIENT)

include(${CMAKE_CURRENT_LIST_DIR}/input_method.cmake)
