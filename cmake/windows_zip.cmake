# The Windows build's package: `cpack` (the windows workflow's last step)
# writes plexrank-VERSION-win64.zip, whose folder of the same name holds
#   plexrank.exe   the program, linked statically: no DLL beside it
#   gamegen.exe    the game generator, to try the program on a demo game
#   README.md, outputs.md, LICENSE
#   plexrank-manual.txt  the manual, docs/plexrank.1 rendered as plain text
#                  by groff at build time, with CR LF line ends
#   plexrank-completion.ps1  PowerShell's completion of the options, thread
#                  counts, files and folders
find_program(GROFF groff REQUIRED)
set(PLEXRANK_MANUAL_TEXT ${CMAKE_BINARY_DIR}/plexrank-manual.txt)
add_custom_command(OUTPUT ${PLEXRANK_MANUAL_TEXT}
  COMMAND ${CMAKE_COMMAND} -DGROFF=${GROFF} -DMANUAL=${CMAKE_SOURCE_DIR}/docs/plexrank.1
          -DTEXT=${PLEXRANK_MANUAL_TEXT} -P ${CMAKE_CURRENT_LIST_DIR}/render_manual.cmake
  DEPENDS docs/plexrank.1 ${CMAKE_CURRENT_LIST_DIR}/render_manual.cmake
  VERBATIM)
add_custom_target(manual_text ALL DEPENDS ${PLEXRANK_MANUAL_TEXT})

install(TARGETS plexrank plexrank_gamegen_tool RUNTIME DESTINATION .)
install(FILES README.md docs/outputs.md LICENSE ${PLEXRANK_MANUAL_TEXT}
  packaging/completions/plexrank-completion.ps1 DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME plexrank)
set(CPACK_PACKAGE_FILE_NAME plexrank-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
