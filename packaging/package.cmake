# The Debian package (cpack -G DEB, or cpack --preset package). Its dependencies are those of the
# installed program and extension, as dpkg-shlibdeps finds them. No maintainer scripts: the icon
# cache, the desktop database and the AppStream cache are refreshed by the triggers of the
# packages that own them.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${MORVANE_EXECUTABLE})
set(CPACK_PACKAGE_VERSION ${MORVANE_EFFECTIVE_VERSION})
set(CPACK_PACKAGE_VENDOR ${MORVANE_PRODUCT_NAME})
set(CPACK_PACKAGE_CONTACT ${MORVANE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tray-resident desktop shell for the Morvane calling workspace")
# Lines of the extended description, as Debian wraps them.
set(CPACK_PACKAGE_DESCRIPTION
    "Morvane Desktop hosts the Morvane calling workspace in a window of its own"
    "and stays in the tray while that window is closed, one click or one"
    "shortcut away."
    "."
    "It keeps the workspace on its own site and hands outside links to the"
    "desktop, raises a notification when a callback planned in the workspace"
    "falls due, keeps itself up to date from a signed update channel and starts"
    "at sign-in if asked.")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MORVANE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps cannot see libcurl, which the program loads on its first update check.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.88)")
# The self-update installs a downloaded package through pkexec when the program is not root; the
# tray icon needs a status-icon host, which GNOME Shell has only with this extension.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec, gnome-shell-extension-appindicator")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Whatever the build type, the package carries no debugging symbols and the folders it creates
# have the usual modes whatever the umask.
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The package installs under /usr whatever prefix the build was configured with; the install
# folders are relative to it, and so is the way the program finds its extension.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

include(CPack)
