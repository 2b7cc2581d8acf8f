# The status overlay as a layer surface on wlroots compositors: our own descriptions of the layer
# shell and the relative pointer for wayland-scanner, the surface on a connection of its own, and
# its display-free placing and dragging, linked alone by the unit tests.
set(_layer_gen ${CMAKE_CURRENT_BINARY_DIR}/wlr_layer_protocol)
set(_layer_sources)
foreach(_protocol IN ITEMS layer_shell_v1 relative_pointer_v1)
  set(_xml ${CMAKE_CURRENT_LIST_DIR}/${_protocol}.xml)
  add_custom_command(
    OUTPUT ${_layer_gen}/${_protocol}_client.h ${_layer_gen}/${_protocol}_protocol.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_layer_gen}
    COMMAND ${WAYLAND_SCANNER} client-header ${_xml} ${_layer_gen}/${_protocol}_client.h
    COMMAND ${WAYLAND_SCANNER} private-code ${_xml} ${_layer_gen}/${_protocol}_protocol.c
    DEPENDS ${_xml}
    VERBATIM)
  list(APPEND _layer_sources ${_layer_gen}/${_protocol}_client.h ${_layer_gen}/${_protocol}_protocol.c)
endforeach()

add_library(quillmere_layer_logic STATIC ${CMAKE_CURRENT_LIST_DIR}/overlay_place.cpp)
target_link_libraries(quillmere_layer_logic PUBLIC quillmere_options)
target_include_directories(quillmere_layer_logic PUBLIC ${PROJECT_SOURCE_DIR}/src)

pkg_check_modules(WAYLAND_CURSOR REQUIRED IMPORTED_TARGET wayland-cursor)
target_sources(quillmere_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/layer_overlay.cpp
                                          ${_layer_sources})
target_include_directories(quillmere_platform PRIVATE ${_layer_gen})
target_link_libraries(quillmere_platform PRIVATE quillmere_layer_logic PkgConfig::WAYLAND_CLIENT
                                                 PkgConfig::WAYLAND_CURSOR)
