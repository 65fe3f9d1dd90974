# The hardening flags Debian builds its packages with, as dpkg-buildflags gives them (all of
# them, bindnow included), for every optimised build: the package is built from one, and the
# tests run on code compiled the same way. Optimisation stays the build type's (-O2 and -g are
# left out), and so do the source paths (-ffile-prefix-map), which the tests find files by.
# A Debug build gets none: _FORTIFY_SOURCE needs an optimiser, and the sanitizers do that work.
option(GEARWICK_HARDENING "Compile and link with the hardening flags of dpkg-buildflags" ON)

function(gearwick_buildflag name out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            "DEB_${name}_MAINT_STRIP=-g -O2" ${GEARWICK_DPKG_BUILDFLAGS} --get ${name}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${name} failed (${status})")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-ffile-prefix-map=")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

if(GEARWICK_HARDENING AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$"
   AND NOT GEARWICK_SANITIZE AND NOT GEARWICK_FUZZ)
  find_program(GEARWICK_DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT GEARWICK_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "dpkg-buildflags (package dpkg-dev) gives the hardening flags; install "
                        "it, or configure with -DGEARWICK_HARDENING=OFF")
  endif()
  gearwick_buildflag(CPPFLAGS cppflags)
  gearwick_buildflag(CXXFLAGS cxxflags)
  gearwick_buildflag(LDFLAGS ldflags)
  add_compile_options(${cppflags} ${cxxflags})
  add_link_options(${ldflags})
  string(REPLACE ";" " " shown "${cppflags};${cxxflags};${ldflags}")
  message(STATUS "Hardening (dpkg-buildflags): ${shown}")
endif()
