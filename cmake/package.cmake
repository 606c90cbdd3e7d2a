# What "cmake --install" puts where, and the Debian package of it:
# cpack -G DEB in the build folder.
include(GNUInstallDirs)
install(TARGETS quarnel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Where bash-completion looks for a command's completion when it is first
# asked for.
install(FILES completion/quarnel.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME quarnel)

# The package's changelog speaks for the version it is built as; an entry
# forgotten at a version's change would ship the last one's.
set(changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
file(STRINGS ${changelog} changelog_top LIMIT_COUNT 1)
string(REPLACE "." "\\." version_pattern ${PROJECT_VERSION})
if(NOT changelog_top MATCHES "^quarnel \\(${version_pattern}\\) ")
  message(FATAL_ERROR "packaging/changelog has no entry for version ${PROJECT_VERSION} at its top")
endif()

# The manual page and the changelog go out compressed as Debian wants them:
# gzip -9n, so that the same sources give the same bytes. Without gzip
# (the program needs nothing but the compiler) they go out as they are.
find_program(GZIP gzip)
if(NOT GZIP)
  message(STATUS "gzip not found: the manual page and the changelog are installed uncompressed")
endif()
set(compressed ${PROJECT_BINARY_DIR}/compressed)
set(gzipped)
foreach(doc man/quarnel.1 packaging/changelog)
  get_filename_component(name ${doc} NAME)
  set(installed_${name} ${PROJECT_SOURCE_DIR}/${doc})
  if(GZIP)
    set(installed_${name} ${compressed}/${name}.gz)
    add_custom_command(OUTPUT ${compressed}/${name}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${doc} ${compressed}/${name}
      COMMAND ${GZIP} -9nf ${compressed}/${name}
      DEPENDS ${PROJECT_SOURCE_DIR}/${doc} VERBATIM)
    list(APPEND gzipped ${compressed}/${name}.gz)
  endif()
endforeach()
if(gzipped)
  add_custom_target(compressed_docs ALL DEPENDS ${gzipped})
endif()
install(FILES ${installed_quarnel.1} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${installed_changelog} packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME quarnel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "QUARNEL developers <dev@quarnel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fixed-position fields out of every record of a file, as text or CSV")
set(CPACK_PACKAGE_DESCRIPTION [[
QUARNEL copies fixed-position fields out of every record of a file and
writes them in the order chosen: run together, quoted, or as CSV for a
spreadsheet, a database or a dataframe.
The records are text lines, fixed-length records, or mainframe records
behind record and block descriptor words; the fields come from a control
file, a csvkit schema or a COBOL copybook. EBCDIC text is decoded to
UTF-8, zoned, packed and binary numbers to exact decimal text, and data
that is no number of its kind is reported, never passed on silently.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_STRIP_FILES ON)
# The C++ library is linked in; the C library is the one dependency, and
# dpkg-shlibdeps finds its version when it is there.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
endif()
include(CPack)
