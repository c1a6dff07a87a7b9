# The package for Linux: `cmake --install` puts the program, its gzipped man
# page, the licence and the changelog under the GNU directories; `cpack` (the
# package preset) turns the same into a .deb, whose documentation directory
# Debian expects to hold the licence as `copyright` and the changelog as
# `changelog.gz`.
include(GNUInstallDirs)
find_program(GZIP gzip REQUIRED)
set(PLEXRANK_MAN_PAGE ${CMAKE_BINARY_DIR}/plexrank.1.gz)
set(PLEXRANK_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${PLEXRANK_MAN_PAGE}
  COMMAND ${GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/docs/plexrank.1 > ${PLEXRANK_MAN_PAGE}
  DEPENDS docs/plexrank.1
  VERBATIM)
add_custom_target(man_page ALL DEPENDS ${PLEXRANK_MAN_PAGE})
# A release adds its entry to the changelog; the package must not ship an
# older one under the new version.
file(STRINGS packaging/changelog PLEXRANK_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT PLEXRANK_CHANGELOG_TOP MATCHES "^plexrank \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog has no entry for version ${PROJECT_VERSION}")
endif()
add_custom_command(OUTPUT ${PLEXRANK_CHANGELOG}
  COMMAND ${GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${PLEXRANK_CHANGELOG}
  DEPENDS packaging/changelog
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${PLEXRANK_CHANGELOG})
# The licence in Debian's machine-readable copyright format: its text as one
# field, every line indented by a space and an empty line written " .".
file(READ LICENSE PLEXRANK_LICENCE_TEXT)
string(STRIP "${PLEXRANK_LICENCE_TEXT}" PLEXRANK_LICENCE_TEXT)
string(REPLACE "\n" "\n " PLEXRANK_LICENCE_TEXT " ${PLEXRANK_LICENCE_TEXT}")
string(REPLACE "\n \n" "\n .\n" PLEXRANK_LICENCE_TEXT "${PLEXRANK_LICENCE_TEXT}")
configure_file(packaging/copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE packaging/changelog)
install(TARGETS plexrank RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The compiler's name in .comment, which the C library's start files carry
# too, is no part of a program Debian ships (its own packages strip it).
install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/plexrank\" COMMAND_ERROR_IS_FATAL ANY)")
install(FILES ${PLEXRANK_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/copyright ${PLEXRANK_CHANGELOG} README.md docs/outputs.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/examples/plexrank.cron DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# The shell completions where each shell looks for them: bash-completion's
# and fish's directories, and zsh's: Debian's zsh reads its packages'
# vendor-completions under /usr, and site-functions under any other prefix.
install(FILES packaging/completions/plexrank.bash RENAME plexrank
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(PLEXRANK_ZSH_DIR vendor-completions)
else()
  set(PLEXRANK_ZSH_DIR site-functions)
endif()
install(FILES packaging/completions/_plexrank
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/${PLEXRANK_ZSH_DIR})
install(FILES packaging/completions/plexrank.fish
  DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plexrank)
set(CPACK_PACKAGE_CONTACT "Plexrank developers <plexrank@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Plexrank developers <plexrank@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "standings bulletin for an eleven-player space-empire game")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Plexrank reads the result files of the eleven players of a turn, values\n"
  "every player's ships, planets and starbases with fixed weights, ranks the\n"
  "players by their total score and writes the standings bulletin\n"
  "plexrank.blt, a text table for the game's host to pass on. It can also\n"
  "write the standings as JSON and as UTF-8 text for web pages and forum\n"
  "posts, keep a score history of every turn in a CSV file that\n"
  "spreadsheets open, and draw a standings page in HTML, with charts of the\n"
  "history, that needs no script. Hosts run it after every turn, by hand or\n"
  "from cron: an example crontab line is in /usr/share/doc/plexrank/examples.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
# A tool for a game's host, not a game: Debian's section for it is utils.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# dpkg-shlibdeps reads the dependencies off the host's own libraries; a
# cross-built package (the package-arm64 preset) names them instead.
if(NOT DEFINED CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)
