# What "cmake --install" puts where, and the Debian package of it:
# cpack -G DEB in the build folder.
include(GNUInstallDirs)
install(TARGETS quarnel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES man/quarnel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Where bash-completion looks for a command's completion when it is first
# asked for.
install(FILES completion/quarnel.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME quarnel)

set(CPACK_PACKAGE_NAME quarnel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "QUARNEL developers <dev@quarnel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fixed-position fields out of every line of a file, as text or CSV")
set(CPACK_PACKAGE_DESCRIPTION
  "QUARNEL copies fixed-position fields out of every line of a text file and writes them, in the order chosen, run together, quoted, or as CSV, at the speed of the disk.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The C++ library is linked in; the C library is the one dependency, and
# dpkg-shlibdeps finds its version when it is there.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
endif()
include(CPack)
