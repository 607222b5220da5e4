# Install rules and the Debian package (CPack's DEB generator, so that the package's version is
# the project's and the package is made from the same build tree the tests ran in).
#
#   cpack --config build/CPackConfig.cmake -B build/package     -> plufeltolto_<version>_<arch>.deb
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

set(PLU_RELEASE_DATE "2026-12-16")   # of the version above; the metadata and man pages show it
set(PLU_PACKAGE_MAINTAINER "PLU feltöltő fejlesztők <plufeltolto@example.org>" CACHE STRING
    "Maintainer field of the Debian package")
set(PLU_APP_ID hu.plufeltolto.plufeltolto)

install(TARGETS plufeltolto plutool RUNTIME DESTINATION ${PLU_BIN_DIR})
# A loadable library, not a program: no execute bits.
install(TARGETS Rexon LIBRARY DESTINATION ${PLU_PRIVATE_LIB_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# plutool's document module, where plutool looks after its own folder.
install(TARGETS plutool_documents LIBRARY DESTINATION ${PLU_PRIVATE_LIB_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Files that carry the version or the date are generated; man pages and the changelog gzipped
# the Debian way (-n: no name or time stamp, so the bytes depend on the text alone).
set(gen ${CMAKE_BINARY_DIR}/packaging)
configure_file(packaging/metainfo.xml.in ${gen}/${PLU_APP_ID}.metainfo.xml @ONLY)
set(gzipped)
foreach(page plufeltolto plutool)
  configure_file(docs/man/${page}.1.in ${gen}/${page}.1 @ONLY)
  list(APPEND gzipped ${page}.1)
endforeach()
configure_file(packaging/changelog.in ${gen}/changelog @ONLY)
list(APPEND gzipped changelog)
set(gzipped_out)
foreach(f ${gzipped})
  add_custom_command(OUTPUT ${gen}/${f}.gz
                     COMMAND gzip -9n -c ${gen}/${f} > ${gen}/${f}.gz
                     DEPENDS ${gen}/${f} VERBATIM)
  list(APPEND gzipped_out ${gen}/${f}.gz)
endforeach()
add_custom_target(plu_package_docs ALL DEPENDS ${gzipped_out})

install(FILES data/${PLU_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${gen}/${PLU_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES data/plufeltolto.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${gen}/plufeltolto.1.gz ${gen}/plutool.1.gz DESTINATION share/man/man1)
install(FILES packaging/copyright ${gen}/changelog.gz DESTINATION share/doc/plufeltolto)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plufeltolto)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PLU_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies come from the binaries' needs (dpkg-shlibdeps), not from a hand-kept list.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"cash register PLU list editor and uploader
A Hungarian desktop program that keeps a cash register's PLU (product) list
in a Paradox table in its working folder, edits it in a grid and uploads it
to the register over a serial line.
.
Started from the desktop menu it works in the folder “PLU feltöltő” of the
user's home folder, created on the first start; started from a terminal it
works in the current folder. The plutool command lists, imports, exports and
uploads the same table without the window.")
include(CPack)
