# The Debian package, made with "cpack -G DEB" in a build folder. Its dependencies are those of the
# shared libraries the program links (dpkg-shlibdeps) plus the font it draws with; its postinst
# gives the program cap_net_raw.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zarnok-mirrors)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rank the Zarnok download mirrors by response time")
set(CPACK_PACKAGE_DESCRIPTION "Zarnokへの道 fetches the Zarnok service's mirror-list page, measures how
quickly each mirror answers (ICMP echo, or timed connects to its FTP port)
and shows the mirrors in one small window, ranked fastest first as each
result arrives. The list can be copied to the clipboard, and a batch mode
prints it on standard output.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "zarnok-mirrors developers <zarnok-mirrors@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcap2-bin")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/data/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
