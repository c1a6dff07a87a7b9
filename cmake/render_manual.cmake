# Renders the manual page as plain text for Windows, where no man reader is
# at hand: no bold, underline or overstriking, and CR LF line ends.
#
#   cmake -DGROFF=groff -DMANUAL=docs/plexrank.1 -DTEXT=plexrank-manual.txt -P render_manual.cmake
execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${MANUAL}
  OUTPUT_VARIABLE text
  ERROR_VARIABLE errors
  RESULT_VARIABLE failed)
if(failed OR NOT errors STREQUAL "")
  message(FATAL_ERROR "groff could not render ${MANUAL}: ${errors}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
