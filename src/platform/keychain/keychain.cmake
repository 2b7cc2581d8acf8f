# The api token in the desktop's keychain (Secret Service, KWallet).
# GLOBAL: the static library carries the link into targets of other folders.
find_package(Qt6Keychain REQUIRED GLOBAL)
target_sources(quillmere_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/keychain_vault.cpp)
target_link_libraries(quillmere_platform PRIVATE qt6keychain)
