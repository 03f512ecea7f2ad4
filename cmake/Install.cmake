# Installation (cmake --install) and packages (cpack: a .deb and a .tar.gz).
# Included at the end of the top-level CMakeLists.txt, once every program
# target exists.
include(GNUInstallDirs)

# UNTIN may not exist yet in a tree where the converter is still being built.
set(TIN_INSTALLED_PROGRAMS TinFill)
set(TIN_SECTION1_PAGES TinFill.1)
if(TARGET UNTIN)
  list(APPEND TIN_INSTALLED_PROGRAMS UNTIN)
  list(APPEND TIN_SECTION1_PAGES UNTIN.1)
endif()
if(TARGET tincookie)
  list(APPEND TIN_INSTALLED_PROGRAMS tincookie)
  list(APPEND TIN_SECTION1_PAGES tincookie.1)
endif()
install(TARGETS ${TIN_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages go out compressed with gzip -9n, as Debian's packaging rules
# want them; -n keeps the name and time stamp out, so the bytes are reproducible.
find_program(TIN_GZIP gzip REQUIRED)
set(tinManDir ${PROJECT_BINARY_DIR}/man)
set(tinCompressedPages)
foreach(page IN LISTS TIN_SECTION1_PAGES ITEMS tincookie.5)
  set(source ${PROJECT_SOURCE_DIR}/man/${page})
  set(compressed ${tinManDir}/${page}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${tinManDir}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${tinManDir}/${page}
    COMMAND ${TIN_GZIP} -9nf ${tinManDir}/${page}
    DEPENDS ${source}
    COMMENT "Compressing manual page ${page}"
    VERBATIM)
  list(APPEND tinCompressedPages ${compressed})
  string(REGEX MATCH "[0-9]$" section ${page})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(tin_manual_pages ALL DEPENDS ${tinCompressedPages})

# The licence: LICENSE for whoever unpacks the tarball, and the same terms in
# Debian's machine-readable copyright format where dpkg and lintian look.
set(tinDocDir ${CMAKE_INSTALL_DATAROOTDIR}/doc/tinfill)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${tinDocDir})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian-copyright DESTINATION ${tinDocDir}
        RENAME copyright)
# The bundled samples, for the README's quick start: the collection and the
# earlier-layout datafile it converts.
install(FILES ${PROJECT_SOURCE_DIR}/examples/fun.dat ${PROJECT_SOURCE_DIR}/examples/OLD.TIN
        DESTINATION ${tinDocDir}/examples)

# Bash completion, where bash-completion looks for it by the command's name;
# one file serves all three programs.
foreach(program IN LISTS TIN_INSTALLED_PROGRAMS)
  install(FILES ${PROJECT_SOURCE_DIR}/completion/tinfill.bash
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME ${program})
endforeach()

# Packages. The version is TinFill's; UNTIN keeps its own 1.0 in its banner.
set(CPACK_PACKAGE_NAME tinfill)
set(CPACK_PACKAGE_VENDOR "TinFill developers")
set(CPACK_PACKAGE_CONTACT "TinFill developers <tinfill@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bake fortune-cookie collections into cookie datafiles")
set(CPACK_PACKAGE_DESCRIPTION
    "TinFill turns a cookie text file (cookies separated by empty lines) into a
binary cookie datafile with a header, an index and scrambled cookie texts.
UNTIN converts a cookie datafile of the earlier layout back into a cookie
text file, so that it can be baked again in the current layout. tincookie
checks a collection before it is baked, shows its cookies, gives back the
text of a datafile of either layout and brings collections in from and out
to the fortune format.")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "TinFill developers <tinfill@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps (dpkg-dev) names the exact libraries and versions the
# programs need; CPack finds the programs with file(1). Without them a plain
# list of the C and C++ runtime libraries stands in.
find_program(TIN_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(TIN_FILE_COMMAND file)
if(TIN_DPKG_SHLIBDEPS AND TIN_FILE_COMMAND)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

include(CPack)
