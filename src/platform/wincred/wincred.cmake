# The api token in the Windows Credential Manager (Windows builds only).
target_sources(quillmere_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/credential_vault.cpp)
target_link_libraries(quillmere_platform PRIVATE advapi32)
