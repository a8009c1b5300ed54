# Desktop install: the program (its rule is in src/), its helper among the package's private
# programs, the menu entry, the AppStream metainfo, the icon in the hicolor theme (the SVG and PNGs
# made from it), the manual page, and the copyright file and changelog a Debian package carries.
# A .deb through CPack:  cpack -G DEB  in the build folder (packaging/README.md).

# The desktop id of the menu entry and the metainfo: the maker's address (pixolet.example.org)
# reversed. The installed icon is named after it.
set(PIXOLET_APP_ID org.example.pixolet)
set(PIXOLET_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/pixolet)
# The program names its menu entry too, so a Wayland compositor matches its windows to it.
set_property(SOURCE ${PROJECT_SOURCE_DIR}/src/app/main.cpp DIRECTORY ${PROJECT_SOURCE_DIR}/src APPEND
             PROPERTY COMPILE_DEFINITIONS PIXOLET_APP_ID="${PIXOLET_APP_ID}")

# The helper is no command of its own, so it stays off everyone's PATH. The program finds it
# relative to itself, which holds in an unpacked or relocated install too.
set(PIXOLET_HELPER_DIR ${CMAKE_INSTALL_LIBEXECDIR}/pixolet)
file(RELATIVE_PATH helper_from_program ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBEXECDIR}/pixolet)
set_property(SOURCE ${PROJECT_SOURCE_DIR}/src/platform/pictures/metafileclient.cpp
             DIRECTORY ${PROJECT_SOURCE_DIR}/src APPEND PROPERTY
             COMPILE_DEFINITIONS PIXOLET_HELPER_DIR_FROM_PROGRAM="${helper_from_program}")
if(TARGET pixolet-metafile AND NOT PIXOLET_SANITIZE)
  install(TARGETS pixolet-metafile RUNTIME DESTINATION ${PIXOLET_HELPER_DIR})
elseif(TARGET pixolet-metafile)
  # The sanitizer build's helper is the ordinary one, copied in.
  install(PROGRAMS ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/pixolet-metafile DESTINATION ${PIXOLET_HELPER_DIR})
endif()

# A stripped install (--strip, and every package) also drops what the compilers note in each
# program, as Debian strips its packages.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program \"${CMAKE_INSTALL_BINDIR}/pixolet\" \"${PIXOLET_HELPER_DIR}/pixolet-metafile\")
      set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\")
      if(EXISTS \"\${file}\")
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note \"\${file}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()
    endforeach()
  endif()")

install(FILES ${PROJECT_SOURCE_DIR}/share/applications/${PIXOLET_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/share/metainfo/${PIXOLET_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# One drawing of the icon, the program's own; the theme's fixed sizes are rendered from it.
set(icon ${PROJECT_SOURCE_DIR}/src/resources/icons/pixolet.svg)
install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${PIXOLET_APP_ID}.svg)
find_program(PIXOLET_RSVG_CONVERT rsvg-convert)
if(PIXOLET_RSVG_CONVERT)
  set(icon_pngs)
  foreach(side 16 22 24 32 48 64 128 256)
    set(png ${CMAKE_BINARY_DIR}/share/icons/${side}x${side}/${PIXOLET_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/share/icons/${side}x${side}
      COMMAND ${PIXOLET_RSVG_CONVERT} --width ${side} --height ${side} --output ${png} ${icon}
      DEPENDS ${icon} VERBATIM)
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${side}x${side}/apps)
  endforeach()
  add_custom_target(pixolet-icons ALL DEPENDS ${icon_pngs})
else()
  message(WARNING "rsvg-convert (Debian's librsvg2-bin) was not found: the install leaves out the PNG icons")
endif()

# gzip -n: the compressed files carry no name or time, so every build makes the same bytes.
function(pixolet_gzip source compressed)
  add_custom_command(OUTPUT ${compressed}
    COMMAND sh -c "gzip -9n --stdout \"$1\" > \"$2\"" gzip ${source} ${compressed}
    DEPENDS ${source} VERBATIM)
endfunction()
configure_file(${PROJECT_SOURCE_DIR}/share/man/pixolet.1 ${CMAKE_BINARY_DIR}/share/man/pixolet.1 @ONLY)
set(manual ${CMAKE_BINARY_DIR}/share/man/pixolet.1.gz)
set(changelog ${CMAKE_BINARY_DIR}/share/doc/changelog.gz)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/share/doc)
pixolet_gzip(${CMAKE_BINARY_DIR}/share/man/pixolet.1 ${manual})
pixolet_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${changelog})
add_custom_target(pixolet-documents ALL DEPENDS ${manual} ${changelog})
install(FILES ${manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog} DESTINATION ${PIXOLET_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME pixolet)

set(CPACK_PACKAGE_NAME pixolet)
set(CPACK_PACKAGE_VENDOR "The Pixolet developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "picture browser with pages of thumbnails, a viewer and slide shows")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${PROJECT_SOURCE_DIR}/packaging/description.txt)
set(CPACK_PACKAGE_CONTACT "The Pixolet developers <developers@pixolet.example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://pixolet.example.org/)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_LICENSE "GPL-2+")
# The icons are SVG: Qt's SVG icon engine is a plugin, which no library dependency brings along.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
find_program(PIXOLET_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(PIXOLET_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libqt6widgets6, libqt6printsupport6, libqt6concurrent6")
endif()
# What SEARCH and the About box's System Info can start, in the order the program tries them; Qt's
# own dialogs in the desktop's language; fonts as wide as the office fonts metafiles name, and fonts
# for the Indic, Thai, Khmer, Myanmar, Sinhala and Ethiopic text of metafiles
# (packaging/script-fonts.list); the fonts that the text of East Asian metafiles needs.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/script-fonts.list PIXOLET_SCRIPT_FONTS REGEX "^[^#]")
set_property(DIRECTORY APPEND
             PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/script-fonts.list)
list(JOIN PIXOLET_SCRIPT_FONTS ", " PIXOLET_SCRIPT_FONTS_RECOMMENDED)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "catfish | kfind | gnome-search-tool | searchmonkey, qt6-translations-l10n, fonts-liberation, ${PIXOLET_SCRIPT_FONTS_RECOMMENDED}")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fonts-noto-cjk, hardinfo | kinfocenter | gnome-system-monitor")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/normalize.cmake)
include(CPack)
