# The assistant's HTTPS stream and token vault where this build has none yet (Windows): each
# says so plainly instead of pretending to work.
target_sources(quillmere_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/unavailable_services.cpp)
