# Installs Velmo as a desktop program ("cmake --install BUILD") and describes its Debian package
# ("cpack" in the build folder; scripts/package does both in a Release build of its own).
# The PNG icons are velmo.svg drawn at each size: rsvg-convert -w N -h N velmo.svg -o velmo-N.png
install(TARGETS velmo velmo-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# velmo and velmo-cli look for it in ../libexec/velmo/.
install(TARGETS velmo-demo-service RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/velmo)
install(FILES packaging/velmo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
set(VELMO_ICONS ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES packaging/icons/velmo.svg DESTINATION ${VELMO_ICONS}/scalable/apps)
foreach(picture IN LISTS VELMO_ICON_PICTURES)
    get_filename_component(name ${picture} NAME_WE)
    string(REGEX REPLACE "^velmo-" "" size ${name})
    install(FILES ${picture} DESTINATION ${VELMO_ICONS}/${size}x${size}/apps RENAME velmo.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmo)
set(CPACK_PACKAGE_VENDOR "Velmo")
set(CPACK_PACKAGE_CONTACT "Velmo Developer <dev@velmo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find the WeChat friends who deleted or blocked you")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Velmo signs in to the WeChat web service with a QR code confirmed on the phone,"
    "reads the contact list and sends each ticked friend a text. The friends whose"
    "notices say they deleted or blocked the user are marked, counted and given"
    "numbered remark names, so they sort to the top on the phone. velmo-cli does the"
    "same from a terminal, with JSON and CSV output for scripts.")
# The package installs into the prefix this build was configured with, which the program takes for
# its install folder.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the libraries dpkg-shlibdeps finds: the windowing plugins (only recommended by Qt's GUI
# library), Qt's SQLite driver for the run journal (a plugin, which dpkg-shlibdeps does not see),
# Chinese glyphs for the window, the certificate authorities of the service's HTTPS, and libqrencode, with
# which velmo-cli draws the login's QR code (named, though dpkg-shlibdeps finds it too, as velmo-cli needs it).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite, fonts-noto-cjk, ca-certificates, libqrencode4")
# Qt's own dialogs and buttons in Chinese,
# and the emoji that remarks made from friends' names carry.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-noto-color-emoji")
include(CPack)
