# The Windows program's icon and version resource, and its installer and portable zip:
#   cmake --build --preset windows --target windows_package
# makes build/windows/Quillmere-<version>-setup.exe and quillmere-<version>-win64.zip.

# The icon as a resource, so the windows can carry it without an installed icon theme.
set_target_properties(quillmere PROPERTIES AUTORCC ON)
target_sources(quillmere PRIVATE ${PROJECT_SOURCE_DIR}/data/icons.qrc)

# One .ico with every size of the PNGs, for Explorer, the Start menu and the installer.
find_program(QUILLMERE_CONVERT convert REQUIRED)
set(_png_dir ${PROJECT_SOURCE_DIR}/data/icons/png)
set(_pngs)
foreach(_size IN ITEMS 16 32 48 64 128 256)
  list(APPEND _pngs ${_png_dir}/quillmere-${_size}.png)
endforeach()
set(QUILLMERE_ICO ${PROJECT_BINARY_DIR}/quillmere.ico)
add_custom_command(OUTPUT ${QUILLMERE_ICO} COMMAND ${QUILLMERE_CONVERT} ${_pngs} ${QUILLMERE_ICO}
                   DEPENDS ${_pngs} VERBATIM)
# A target of this folder, since the program's own folder cannot see this command's output.
add_custom_target(quillmere_icon DEPENDS ${QUILLMERE_ICO})
add_dependencies(quillmere quillmere_icon)

# The version resource wants four numbers.
set(QUILLMERE_VERSION_COMMAS ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/quillmere.rc.in ${PROJECT_BINARY_DIR}/quillmere.rc
               @ONLY)
target_sources(quillmere PRIVATE ${PROJECT_BINARY_DIR}/quillmere.rc)
set_source_files_properties(${PROJECT_BINARY_DIR}/quillmere.rc PROPERTIES OBJECT_DEPENDS
                                                                          ${QUILLMERE_ICO})

set(_setup ${PROJECT_BINARY_DIR}/Quillmere-${PROJECT_VERSION}-setup.exe)
set(_zip ${PROJECT_BINARY_DIR}/quillmere-${PROJECT_VERSION}-win64.zip)
set(_nsi ${CMAKE_CURRENT_LIST_DIR}/windows/quillmere.nsi)
add_custom_command(
  OUTPUT ${_setup} ${_zip}
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/win-package.sh $<TARGET_FILE:quillmere>
          ${QUILLMERE_WIN_QT_DIR} ${QUILLMERE_ICO} ${_nsi} ${PROJECT_VERSION} ${PROJECT_BINARY_DIR}
  DEPENDS quillmere ${QUILLMERE_ICO} ${_nsi} ${PROJECT_SOURCE_DIR}/scripts/win-package.sh
          ${PROJECT_SOURCE_DIR}/scripts/win-deploy.sh
  VERBATIM)
add_custom_target(windows_package DEPENDS ${_setup} ${_zip})
