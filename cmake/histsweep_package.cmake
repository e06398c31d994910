# The Debian package, built from an installed tree by `cpack -G DEB` in the build directory
# (scripts/check-install uses the "package" preset): histsweep_<version>_<arch>.deb, installed
# below /usr, holding everything `cmake --install` installs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME histsweep)
set(CPACK_PACKAGE_VENDOR "histSweep")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "trims the dupe histories of an FTN mail system")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "histSweep reads the shared configuration of the FTN mail system and trims the dupe\n"
       "history of every echo area with dupe checking to the packs younger than the area's\n"
       "age limit. Run it nightly, after tossing; a systemd timer and a crontab line are in\n"
       "/usr/share/doc/histsweep/examples.\n"
       "\n"
       "The package also holds the configuration reader, dupe recording and log writer as\n"
       "static C++20 libraries with their headers, for find_package(histSweep) and pkg-config.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "histSweep maintainers <histsweep@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies of the binary (libc, libstdc++) as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
