# Read by cpack before it builds the package (CPACK_PROJECT_CONFIG_FILE).
if(NOT CPACK_DEBIAN_PACKAGE_MAINTAINER)
  message(FATAL_ERROR "The package needs a maintainer: configure the build with "
                      "-DGEARWICK_MAINTAINER=\"Name <address>\" and run cpack again")
endif()
