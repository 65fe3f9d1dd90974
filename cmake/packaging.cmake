# What `cmake --install` puts where, and the Debian package CPack builds from it
# (cpack -G DEB in the build folder gives gearwick_2.02_amd64.deb). The package needs a
# maintainer, who is whoever builds it for a shop: -DGEARWICK_MAINTAINER="Name <address>".
include(GNUInstallDirs)

set(GEARWICK_MAINTAINER "" CACHE STRING
    "The Debian package's maintainer, as \"Name <address>\" (needed by cpack only)")
if(GEARWICK_MAINTAINER AND NOT GEARWICK_MAINTAINER MATCHES "^[^<>@]+ <[^<>@ ]+@[^<>@ ]+\\.[^<>@ .]+>$")
  message(FATAL_ERROR "GEARWICK_MAINTAINER is \"${GEARWICK_MAINTAINER}\": give it as "
                      "\"Name <address>\", with an address a mail can reach")
endif()

install(TARGETS gearwick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# What dh_strip removes besides the symbols (the package's binary keeps nothing lintian calls
# unneeded); cpack strips, and so does `cmake --install --strip`.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/gearwick\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()")

# gearwick_gzip(SOURCE DESTINATION): SOURCE compressed as Debian keeps manual pages and
# changelogs (no name or time inside, so the package comes out the same each time), installed
# into DESTINATION.
function(gearwick_gzip source destination)
  get_filename_component(name ${source} NAME)
  string(REGEX REPLACE "\\.in$" "" name ${name})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${output}
                     COMMAND gzip -9 -n -c ${source} > ${output}
                     DEPENDS ${source}
                     COMMENT "Compressing ${name}")
  add_custom_target(gearwick_gzip_${name} ALL DEPENDS ${output})
  install(FILES ${output} DESTINATION ${destination})
endfunction()

gearwick_gzip(${PROJECT_SOURCE_DIR}/doc/gearwick.1 ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(GEARWICK_MAINTAINER)
  # Its entry is signed by the maintainer, so it is written when one is set.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in
                 ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog @ONLY)
  gearwick_gzip(${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gearwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GEARWICK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "order and invoice program for a small car repair shop")
# One string: its lines become the extended description, each at most 80 columns.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Customers, a price list of parts and labour, states with their tax rates and\n"
       "repair orders with their line items and vehicle, shared by several\n"
       "workstations in a text terminal. Invoices and lists go to a printer, a file or\n"
       "the screen; the data files are checked, backed up and exported from the shell.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The shared libraries the program links, as dpkg-shlibdeps finds them. Backups use tar,
# which is essential and so goes undeclared.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Printing through CUPS and reading the data files by hand (README, "Data files").
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-client, sqlite3, postgresql-client")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_checks.cmake)
include(CPack)
