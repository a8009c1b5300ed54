# Desktop install: the program (installed where it is built, in src/) with its helper, a menu
# entry and the icon in the hicolor theme, so the desktop's menu lists Pixolet. A .deb through
# CPack:  cpack -G DEB  in the build folder.

# The program looks for its helper processes beside itself.
if(TARGET pixolet-metafile AND NOT PIXOLET_SANITIZE)
  install(TARGETS pixolet-metafile RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
elseif(TARGET pixolet-metafile)
  # The sanitizer build's helper is the ordinary one, copied in.
  install(PROGRAMS ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/pixolet-metafile DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${PROJECT_SOURCE_DIR}/share/applications/pixolet.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/src/resources/icons/pixolet.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_PACKAGE_NAME pixolet)
set(CPACK_PACKAGE_VENDOR "The Pixolet developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Small picture browser: folders as pages of thumbnails, a viewer and slide shows")
set(CPACK_PACKAGE_CONTACT "The Pixolet developers")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_LICENSE "GPL-2+")
# The icons are SVG: Qt's SVG icon engine is a plugin, which no library dependency brings along.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
# Qt's own dialogs in the desktop's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
find_program(PIXOLET_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(PIXOLET_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libqt6widgets6, libqt6printsupport6, libqt6concurrent6")
endif()
include(CPack)
