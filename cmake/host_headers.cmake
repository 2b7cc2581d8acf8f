# Header-only libraries that Debian ships for the host only, made usable by the Windows build.
# A copy in the build tree rather than the host's include folder, which would let every other
# host header in too.
find_path(QUILLMERE_HOST_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(_host_headers ${PROJECT_BINARY_DIR}/host_headers)
file(COPY ${QUILLMERE_HOST_NLOHMANN_DIR}/nlohmann DESTINATION ${_host_headers})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
# Imported, so included as a system header: its own warnings are not ours to fix.
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
                                                              ${_host_headers})
