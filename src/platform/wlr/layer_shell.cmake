# The status overlay as a layer surface on wlroots compositors: our own descriptions of the layer
# shell and the relative pointer for wayland-scanner, the surface on a connection of its own, and
# its display-free placing and dragging, linked alone by the unit tests.
set(_layer_sources)
foreach(_protocol IN ITEMS layer_shell_v1 relative_pointer_v1)
  quillmere_wayland_stubs(${_protocol})
  list(APPEND _layer_sources ${_wlr_gen}/${_protocol}_protocol.c)
endforeach()

add_library(quillmere_layer_logic STATIC ${CMAKE_CURRENT_LIST_DIR}/overlay_place.cpp)
target_link_libraries(quillmere_layer_logic PUBLIC quillmere_options)
target_include_directories(quillmere_layer_logic PUBLIC ${PROJECT_SOURCE_DIR}/src)

pkg_check_modules(WAYLAND_CURSOR REQUIRED IMPORTED_TARGET wayland-cursor)
target_sources(quillmere_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/layer_overlay.cpp
                                          ${_layer_sources})
target_link_libraries(quillmere_platform PRIVATE quillmere_layer_logic PkgConfig::WAYLAND_CLIENT
                                                 PkgConfig::WAYLAND_CURSOR)
