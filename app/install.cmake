# corvane's manual page (Linux), made at build time from the program's own help and
# version by Debian's help2man, with the sections its help does not hold from
# resources/corvane.h2m. The program itself is installed by corvane_shipped_program.
if(WIN32 OR CMAKE_CROSSCOMPILING)
  return()
endif()
find_program(CORVANE_HELP2MAN help2man)
if(NOT CORVANE_HELP2MAN)
  message(FATAL_ERROR "help2man is missing (it makes corvane's manual page): install the help2man package, "
                      "as scripts/install-deps.sh does")
endif()
set(_manual ${CMAKE_CURRENT_BINARY_DIR}/corvane.1)
add_custom_command(OUTPUT ${_manual}
  COMMAND ${CORVANE_HELP2MAN} --no-info --section=1
          "--name=share one keyboard and mouse, the clipboard and files across computers"
          --include=${CMAKE_CURRENT_SOURCE_DIR}/resources/corvane.h2m --output=${_manual} $<TARGET_FILE:corvane>
  DEPENDS corvane ${CMAKE_CURRENT_SOURCE_DIR}/resources/corvane.h2m
  COMMENT "Writing corvane's manual page"
  VERBATIM)
add_custom_target(corvane_manual ALL DEPENDS ${_manual})
install(FILES ${_manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
