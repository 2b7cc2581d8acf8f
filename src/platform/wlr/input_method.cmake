# The input-method route for characters a keymap cannot bring (its own protocol stubs), and the
# display-free choice of route for each character.
quillmere_wayland_stubs(input_method_v2)

target_sources(quillmere_wlr_logic PRIVATE ${CMAKE_CURRENT_LIST_DIR}/char_route.cpp)
target_sources(quillmere_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/input_method.cpp
                                          ${_wlr_gen}/input_method_v2_protocol.c)
