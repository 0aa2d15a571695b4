# What is installed with corvane-settings besides the program (corvane_shipped_program):
# the licence texts of the components, and on Linux the desktop entry, the icons of the
# hicolor theme made from the logo at build time (python3-pil) and the manual page.
if(WIN32)
  # Beside the program, as in the build's bin/.
  install(FILES ${_licenses} DESTINATION ${CMAKE_INSTALL_BINDIR}/licenses)
  return()
endif()
install(FILES ${_licenses} DESTINATION ${CMAKE_INSTALL_DOCDIR}/licenses)

# The desktop entry: its StartupWMClass is the window's class, "Corvane Settings".
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/resources/corvane-settings.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

execute_process(COMMAND ${CORVANE_FONT_PYTHON} -c "import PIL.Image"
  RESULT_VARIABLE _pil_rc OUTPUT_QUIET ERROR_QUIET)
if(NOT _pil_rc EQUAL 0)
  message(FATAL_ERROR "${CORVANE_FONT_PYTHON} has no PIL (it makes the icons from the logo): install python3-pil")
endif()
set(_icon_sizes 16 22 24 32 48 64 128 256)
set(_icon_dir ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(_icons)
foreach(_size ${_icon_sizes})
  list(APPEND _icons ${_icon_dir}/${_size}x${_size}/apps/corvane-settings.png)
endforeach()
add_custom_command(OUTPUT ${_icons}
  COMMAND ${CORVANE_FONT_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tools/hicolor_icons.py
          ${CMAKE_CURRENT_SOURCE_DIR}/resources/logo.png ${_icon_dir} corvane-settings ${_icon_sizes}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/resources/logo.png ${CMAKE_CURRENT_SOURCE_DIR}/tools/hicolor_icons.py
  COMMENT "Making the settings program's icons from the logo"
  VERBATIM)
add_custom_target(corvane_settings_icons ALL DEPENDS ${_icons})
install(DIRECTORY ${_icon_dir}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# The manual page, written by hand (the program opens its window for any argument).
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/resources/corvane-settings.1.in
               ${CMAKE_CURRENT_BINARY_DIR}/corvane-settings.1 @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/corvane-settings.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
