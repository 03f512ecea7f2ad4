# The Windows programs as a .zip (cpack): the .exe files, the README with the
# docs/ it links to (the notes on Windows among them), the licence and the
# manual pages rendered to text in their Windows wording (-rwindows=1: no
# signals, no man, no chmod).
install(TARGETS TinFill UNTIN tincookie RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
# The samples, where tincookie looks last for collections: examples\ beside the programs.
install(FILES ${PROJECT_SOURCE_DIR}/examples/fun.dat ${PROJECT_SOURCE_DIR}/examples/OLD.TIN
        DESTINATION examples)
file(GLOB tinDocuments CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${tinDocuments} DESTINATION docs)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
endif()

# groff renders on the build machine; the text keeps no terminal escapes.
find_program(TIN_GROFF groff)
if(TIN_GROFF)
  file(GLOB tinManualPages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.[1-9])
  set(tinRenderedPages)
  foreach(page IN LISTS tinManualPages)
    get_filename_component(name ${page} NAME)
    set(rendered ${PROJECT_BINARY_DIR}/man/${name}.txt)
    add_custom_command(
      OUTPUT ${rendered}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND sh -c "GROFF_NO_SGR=1 \"$0\" -man -Tutf8 -P-cbu -rwindows=1 \"$1\" > \"$2\""
              ${TIN_GROFF} ${page} ${rendered}
      DEPENDS ${page}
      COMMENT "Rendering manual page ${name} to text"
      VERBATIM)
    list(APPEND tinRenderedPages ${rendered})
  endforeach()
  add_custom_target(tin_manual_text ALL DEPENDS ${tinRenderedPages})
  install(FILES ${tinRenderedPages} DESTINATION man)
  if(TIN_BUILD_TESTS)
    add_test(NAME windows_pages_speak_windows
             COMMAND sh ${PROJECT_SOURCE_DIR}/tests/conventions/check_windows_pages.sh
                     ${tinRenderedPages})
  endif()
else()
  message(WARNING "groff not found: the .zip goes without its manual pages")
endif()

set(CPACK_PACKAGE_NAME tinfill)
set(CPACK_PACKAGE_VENDOR "TinFill developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME windows-x64)
set(CPACK_GENERATOR ZIP)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_STRIP_FILES ON)
include(CPack)
