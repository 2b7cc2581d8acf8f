# The input-method route for characters a keymap cannot bring (its own protocol stubs), and the
# display-free choice of route for each character.
set(_im_xml ${CMAKE_CURRENT_LIST_DIR}/input_method_v2.xml)
add_custom_command(
  OUTPUT ${_wlr_gen}/input_method_v2_client.h ${_wlr_gen}/input_method_v2_protocol.c
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_wlr_gen}
  COMMAND ${WAYLAND_SCANNER} client-header ${_im_xml} ${_wlr_gen}/input_method_v2_client.h
  COMMAND ${WAYLAND_SCANNER} private-code ${_im_xml} ${_wlr_gen}/input_method_v2_protocol.c
  DEPENDS ${_im_xml}
  VERBATIM)

target_sources(quillmere_wlr_logic PRIVATE ${CMAKE_CURRENT_LIST_DIR}/char_route.cpp)
target_sources(quillmere_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/input_method.cpp
                                          ${_wlr_gen}/input_method_v2_protocol.c)
