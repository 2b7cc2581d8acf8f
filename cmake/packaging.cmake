# Desktop integration (menu entry, icons, AppStream metainfo) and the Debian package.
include(GNUInstallDirs)

set(QUILLMERE_APP_ID io.github.quillmere.Quillmere)
set(_data ${CMAKE_CURRENT_LIST_DIR}/../data)

# The icon as a resource, so the windows can carry it without an installed icon theme.
set_target_properties(quillmere PROPERTIES AUTORCC ON)
target_sources(quillmere PRIVATE ${_data}/icons.qrc)

install(FILES ${_data}/${QUILLMERE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_data}/${QUILLMERE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_data}/icons/quillmere.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${QUILLMERE_APP_ID}.svg)
foreach(_size IN ITEMS 16 32 48 64 128 256)
  install(FILES ${_data}/icons/png/quillmere-${_size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps
          RENAME ${QUILLMERE_APP_ID}.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmere)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillmere developers")
set(CPACK_PACKAGE_CONTACT "Quillmere developers <quillmere@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "types a text into the focused application like a person")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quillmere sends a text as keystrokes to whichever application has the keyboard\n"
    "focus, at a human pace: speed with jitter, typos on neighbouring keys that get\n"
    "erased, retyped words and sentence endings, thinking pauses with a countdown.\n"
    "F6 pauses and resumes, F7 stops. A writing-assistant window drafts or refines\n"
    "the text through a chat-completions service of the user's choice.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quillmere.github.io/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded as plugins, so dpkg-shlibdeps cannot see them: the X11 platform plugin and the SVG
# icon engine for the window icon.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
# Fonts for the emoji signs in the windows, and a keyring to keep the assistant's token.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji, fonts-noto-cjk, fonts-dejavu-core, gnome-keyring")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES /build/ /artifacts/ /\\.git/)
include(CPack)
