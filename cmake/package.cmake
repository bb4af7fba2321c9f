# The Debian package: `cpack -G DEB` in a release build directory (or
# `make package` at the top) writes vtu_VERSION_ARCH.deb there. Depends is
# worked out by dpkg-shlibdeps from the libraries the executables link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vtu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "vtu developers")
set(CPACK_PACKAGE_CONTACT "vtu developers <vtu@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "configuration and test utility for the Q5820 graphics controller")
# Lines of at most 80 characters, as the package's description shows them.
set(CPACK_PACKAGE_DESCRIPTION
    "vtu detects the Q5820, a VGA-compatible graphics controller with VESA modes
up to 1280x1024, records the Monitor Type in its registers, keeps the
AUTOEXEC.BAT of drive C: running it at every boot, and shows colour-bar and
character test screens for 33 display modes. It runs against an emulated PC
kept in a machine directory, shown live in the terminal or saved as PNG
pictures. vtu-pc looks at and changes that machine.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped, with the changelog and the lintian overrides, by package_files.cmake.
set(CPACK_STRIP_FILES OFF)
set(CPACK_VTU_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_files.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# A native package (built from this tree, version 1.22 without a Debian
# revision): its changelog is usr/share/doc/vtu/changelog.gz.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion, man-db")

include(CPack)
