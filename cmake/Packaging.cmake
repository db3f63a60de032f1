# `make package` (the target `package`): a Debian package of the installed tree, its
# dependencies worked out from the programs' libraries by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zumoviewer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Zumoviewer developers")
set(CPACK_PACKAGE_CONTACT "Zumoviewer developers <zumoviewer@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "desktop file manager for a personal cloud-storage service")
# Lines within 80 columns, as Debian shows them; an empty line would start a new paragraph.
set(CPACK_PACKAGE_DESCRIPTION
  "Zumoviewer shows the devices, storage services, folders and files of a
personal cloud-storage service in an explorer window, and downloads,
uploads, copies and moves them. The package also holds zumo, a command-line
companion, and zumoserver, a local implementation of the service with a
systemd user unit.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the programs load at run time, which dpkg-shlibdeps cannot see: Qt's X11 platform plugin
# and its SVG icon engine. The libraries' own dependencies are added to these.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
# Opening files, showing them in the file manager, the tool-bar pictures on a bare desktop, and
# Qt's Wayland platform plugin, without which a Wayland desktop runs the window through XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, adwaita-icon-theme, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ZUMO_HOMEPAGE})
# Only the programs and their files: the tests and benchmarks install nothing.
set(CPACK_STRIP_FILES ON)
include(CPack)
