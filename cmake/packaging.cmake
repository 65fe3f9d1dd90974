# What `cmake --install` puts where, and the Debian package CPack builds from it
# (cpack -G DEB in the build folder gives gearwick_2.02_amd64.deb).
include(GNUInstallDirs)

install(TARGETS gearwick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page, compressed as Debian keeps them (man reads it either way).
set(GEARWICK_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/gearwick.1.gz)
add_custom_command(OUTPUT ${GEARWICK_MAN_PAGE}
                   COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/doc/gearwick.1 > ${GEARWICK_MAN_PAGE}
                   DEPENDS ${PROJECT_SOURCE_DIR}/doc/gearwick.1
                   COMMENT "Compressing the manual page")
add_custom_target(gearwick_man_page ALL DEPENDS ${GEARWICK_MAN_PAGE})
install(FILES ${GEARWICK_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gearwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Gearwick maintainers <gearwick@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "order and invoice program for a small car repair shop")
set(CPACK_PACKAGE_DESCRIPTION
    "Customers, a price list of parts and labour, states with their tax rates and repair\n"
    "orders with their line items, shared by several workstations in a text terminal;\n"
    "invoices and lists printed, checked, backed up and exported from the shell.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The shared libraries the program links, as dpkg-shlibdeps finds them; tar for backups, the
# font of PDF invoices.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tar, fonts-dejavu-core")
include(CPack)
