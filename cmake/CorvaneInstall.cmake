# What a user installs, and where the build puts it.
#
# The build's bin/ holds the programs a user installs (corvane, corvane-settings and,
# beside the settings program, the licence texts in licenses/). On Windows every other
# program of the build (the check programs run under Wine, the tests' builds) goes to
# tests/bin/ instead, so that bin/ can be shipped as it is; on Linux the test programs
# stay in bin/, where ctest and the scripts find them, and `cmake --install` takes only
# what is shipped.
#
# `cmake --install` follows GNUInstallDirs (a packager's CMAKE_INSTALL_PREFIX, DESTDIR
# and the CMAKE_INSTALL_*DIR variables apply):
#   bin/                                    corvane, corvane-settings
#   share/doc/corvane/licenses/             the licence texts (Windows: bin/licenses/)
#   share/applications/                     corvane-settings.desktop (Linux)
#   share/icons/hicolor/NxN/apps/           corvane-settings.png, from the logo (Linux)
#   share/man/man1/                         corvane.1, corvane-settings.1 (Linux)
include_guard(GLOBAL)
include(GNUInstallDirs)

set(CORVANE_PROGRAM_DIR ${CMAKE_BINARY_DIR}/bin)
if(WIN32)
  set(CORVANE_TEST_PROGRAM_DIR ${CMAKE_BINARY_DIR}/tests/bin)
else()
  set(CORVANE_TEST_PROGRAM_DIR ${CORVANE_PROGRAM_DIR})
endif()
# Every program not marked with corvane_shipped_program.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CORVANE_TEST_PROGRAM_DIR})

# corvane_shipped_program(target): a program a user installs. It is built into bin/ and
# installed into CMAKE_INSTALL_BINDIR. On Windows an optimised build's executable is
# stripped of its symbols, which are kept apart in debug/NAME.debug (found through the
# executable's .gnu_debuglink by debuggers that read it).
function(corvane_shipped_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CORVANE_PROGRAM_DIR})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(WIN32 AND CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel|RelWithDebInfo)$")
    if(NOT CMAKE_OBJCOPY)
      message(FATAL_ERROR "objcopy of the mingw-w64 binutils is needed to keep the symbols of ${target} apart")
    endif()
    set(debug_dir ${CMAKE_BINARY_DIR}/debug)
    set(debug_file ${debug_dir}/$<TARGET_FILE_NAME:${target}>.debug)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${debug_dir}
      COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug_file}
      COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${debug_file} $<TARGET_FILE:${target}>
      COMMENT "Keeping the symbols of ${target} apart in debug/"
      VERBATIM)
  endif()
endfunction()
