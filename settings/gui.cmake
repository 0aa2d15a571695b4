# corvane_settings_gui: the window shell, theme, fonts, frame update, navigation, panels,
# building blocks (src/gui/) and the pages (src/pages/), over Dear ImGui and GLFW;
# corvane-settings: the executable. The fonts are subset at build time from Debian's
# font packages and linked in with the logo; their licence texts are copied beside
# the program (bin/licenses/).
include(CorvaneGuiStack)

# Debian's python3 with fontTools (python3-fonttools) subsets the fonts (and makes the
# Windows icon).
find_program(CORVANE_FONT_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
execute_process(COMMAND ${CORVANE_FONT_PYTHON} -c "import fontTools.subset"
  RESULT_VARIABLE _fonttools_rc OUTPUT_QUIET ERROR_QUIET)
if(NOT _fonttools_rc EQUAL 0)
  message(FATAL_ERROR "${CORVANE_FONT_PYTHON} has no fontTools: install python3-fonttools")
endif()

# The pages' navigation icons (resources/page_icons.txt): each glyph kept in the faces
# that draw it, and the list handed to the program as generated/page_icons.inc. A line
# that is neither a comment nor "Page U+XXXX text|symbols" stops the build.
set(_page_icons ${CMAKE_CURRENT_SOURCE_DIR}/resources/page_icons.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_page_icons})
file(STRINGS ${_page_icons} _icon_lines)
set(_text_icons "")
set(_symbol_icons "")
set(_icon_rows "")
set(_line_number 0)
foreach(_line IN LISTS _icon_lines)
  math(EXPR _line_number "${_line_number} + 1")
  string(REGEX REPLACE "#.*" "" _line "${_line}")
  string(STRIP "${_line}" _line)
  if(_line STREQUAL "")
    continue()
  endif()
  if(NOT _line MATCHES "^([A-Za-z]+)[ \t]+U\\+([0-9A-Fa-f]+)[ \t]+(text|symbols)$")
    message(FATAL_ERROR "${_page_icons}:${_line_number}: not \"Page U+XXXX text|symbols\": ${_line}")
  endif()
  if(CMAKE_MATCH_3 STREQUAL "text")
    string(APPEND _text_icons ",U+${CMAKE_MATCH_2}")
    set(_face Text)
  else()
    string(APPEND _symbol_icons ",U+${CMAKE_MATCH_2}")
    set(_face Symbols)
  endif()
  string(APPEND _icon_rows "{Page::${CMAKE_MATCH_1}, 0x${CMAKE_MATCH_2}, IconFace::${_face}},\n")
endforeach()
if(_icon_rows STREQUAL "")
  message(FATAL_ERROR "${_page_icons}: no icons")
endif()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/page_icons.inc
  CONTENT "// Generated from settings/resources/page_icons.txt by settings/gui.cmake.\n${_icon_rows}" @ONLY)

# Each entry: output name, source font, code points kept (the atlas bakes only what
# src/gui/fonts.cpp asks for; the subsets only keep the files small).
set(_text_unicodes "U+0020-024F,U+0370-03FF,U+0400-052F,U+1E00-1EFF,U+2000-206F,U+20A0-20CF,U+2100-214F,U+2190-21FF,U+2200-22FF,U+2699,U+26A0,U+27F3,U+2B06,U+2713,U+2715,U+FFFD${_text_icons}")
set(CORVANE_FONTS
  sans     /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf            ${_text_unicodes}
  bold     /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf       ${_text_unicodes}
  oblique  /usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf    ${_text_unicodes}
  mono     /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf        ${_text_unicodes}
  fallback /usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf  "U+FF0B"
  symbols  /usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf "U+2139,U+27F3${_symbol_icons}")
set(_font_dir ${CMAKE_CURRENT_BINARY_DIR}/fonts)
file(MAKE_DIRECTORY ${_font_dir})
set(_embedded)
list(LENGTH CORVANE_FONTS _n)
math(EXPR _last "${_n} - 1")
foreach(_i RANGE 0 ${_last} 3)
  math(EXPR _j "${_i} + 1")
  math(EXPR _k "${_i} + 2")
  list(GET CORVANE_FONTS ${_i} _name)
  list(GET CORVANE_FONTS ${_j} _src)
  list(GET CORVANE_FONTS ${_k} _unicodes)
  if(NOT EXISTS ${_src})
    message(FATAL_ERROR "font ${_src} is missing: run scripts/install-deps.sh")
  endif()
  add_custom_command(OUTPUT ${_font_dir}/${_name}.ttf
    COMMAND ${CORVANE_FONT_PYTHON} -m fontTools.subset ${_src} --output-file=${_font_dir}/${_name}.ttf
            --unicodes=${_unicodes} --name-IDs=* --no-hinting --layout-features=
    DEPENDS ${_src} VERBATIM COMMENT "Subsetting font ${_name}")
  list(APPEND _embedded corvane_font_${_name} ${_font_dir}/${_name}.ttf)
endforeach()
# The extra faces (src/gui/extra_faces.hpp): baked only for texts that need them, linked
# in zlib-compressed with the list of what each draws. DejaVu Sans Bold's Armenian,
# Hebrew, Arabic (with its joined forms) and Georgian for the strong faces, Droid Sans
# Fallback whole (not the "Full" variant, which lacks Hangul), DejaVu Sans whole,
# Symbola's symbol and emoji blocks.
set(CORVANE_EXTRA_FONTS
  bold  /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf "U+0530-06FF,U+10A0-10FF,U+FB13-FDFF,U+FE70-FEFF"
  sans  /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf                      "*"
  cjk   /usr/share/fonts-droid-fallback/truetype/DroidSansFallback.ttf        "*"
  emoji /usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf          "U+2000-2BFF,U+1F000-1FAFF")
list(LENGTH CORVANE_EXTRA_FONTS _n)
math(EXPR _last "${_n} - 1")
set(_extra_ranges)
foreach(_i RANGE 0 ${_last} 3)
  math(EXPR _j "${_i} + 1")
  math(EXPR _k "${_i} + 2")
  list(GET CORVANE_EXTRA_FONTS ${_i} _name)
  list(GET CORVANE_EXTRA_FONTS ${_j} _src)
  list(GET CORVANE_EXTRA_FONTS ${_k} _unicodes)
  if(NOT EXISTS ${_src})
    message(FATAL_ERROR "font ${_src} is missing: run scripts/install-deps.sh")
  endif()
  add_custom_command(OUTPUT ${_font_dir}/extra_${_name}.ttf.z ${_font_dir}/extra_${_name}_ranges.inc
    COMMAND ${CORVANE_FONT_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tools/pack_font.py ${_src} ${_unicodes}
            extra_${_name}_ranges ${_font_dir}/extra_${_name}.ttf.z ${_font_dir}/extra_${_name}_ranges.inc
    DEPENDS ${_src} ${CMAKE_CURRENT_SOURCE_DIR}/tools/pack_font.py VERBATIM COMMENT "Packing font ${_name}")
  list(APPEND _embedded corvane_font_extra_${_name} ${_font_dir}/extra_${_name}.ttf.z)
  list(APPEND _extra_ranges ${_font_dir}/extra_${_name}_ranges.inc)
endforeach()
list(APPEND _embedded corvane_logo_png ${CMAKE_CURRENT_SOURCE_DIR}/resources/logo.png)

file(GLOB SETTINGS_GUI_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/src/gui/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pages/*.cpp)
# The item hooks belong to the ImGui target (ImGui calls them).
list(REMOVE_ITEM SETTINGS_GUI_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/src/gui/item_hooks.cpp)
add_library(corvane_settings_gui STATIC ${SETTINGS_GUI_SOURCES})
target_include_directories(corvane_settings_gui PUBLIC src)
# The code-point lists of the extra faces and the page icons.
target_include_directories(corvane_settings_gui PRIVATE ${_font_dir} ${CMAKE_CURRENT_BINARY_DIR}/generated)
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/src/gui/extra_faces.cpp APPEND PROPERTY OBJECT_DEPENDS ${_extra_ranges})
find_package(ZLIB REQUIRED)
target_link_libraries(corvane_settings_gui PUBLIC corvane_settings_core corvane_imgui PRIVATE ZLIB::ZLIB)
corvane_embed_files(corvane_settings_gui ENTRIES ${_embedded})
corvane_warnings(corvane_settings_gui)
corvane_precompile(corvane_settings_gui)

# The licence texts of the components, beside the program.
file(GLOB _licenses CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/resources/licenses/*.txt)
set(_license_outputs)
foreach(_f ${_licenses})
  get_filename_component(_fname ${_f} NAME)
  set(_out ${CORVANE_PROGRAM_DIR}/licenses/${_fname})
  add_custom_command(OUTPUT ${_out} COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_f} ${_out} DEPENDS ${_f} VERBATIM)
  list(APPEND _license_outputs ${_out})
endforeach()
add_custom_target(corvane_settings_licenses DEPENDS ${_license_outputs})

add_executable(corvane-settings src/main.cpp)
corvane_shipped_program(corvane-settings)
target_link_libraries(corvane-settings PRIVATE corvane_settings_gui)
add_dependencies(corvane-settings corvane_settings_licenses)
corvane_warnings(corvane-settings)
if(WIN32)
  # A windowed program (no console) with its manifest and the logo as its icon.
  set_target_properties(corvane-settings PROPERTIES WIN32_EXECUTABLE ON)
  enable_language(RC)
  set(_ico ${CMAKE_CURRENT_BINARY_DIR}/corvane-settings.ico)
  add_custom_command(OUTPUT ${_ico}
    COMMAND ${CORVANE_FONT_PYTHON} ${CMAKE_SOURCE_DIR}/scripts/png-to-ico.py ${CMAKE_CURRENT_SOURCE_DIR}/resources/logo.png ${_ico}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/resources/logo.png ${CMAKE_SOURCE_DIR}/scripts/png-to-ico.py VERBATIM)
  target_sources(corvane-settings PRIVATE windows/corvane-settings.rc)
  set_property(SOURCE windows/corvane-settings.rc APPEND PROPERTY OBJECT_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/windows/corvane-settings.manifest ${_ico})
  # windres finds the icon in the build folder.
  set_property(SOURCE windows/corvane-settings.rc APPEND PROPERTY COMPILE_OPTIONS
    "--include-dir=${CMAKE_CURRENT_BINARY_DIR}" "--include-dir=${CMAKE_CURRENT_SOURCE_DIR}/windows")
endif()

# The program as the tests run it (tests/program/): corvane-settings itself, whose
# update requests trust the certificate authority that CORVANE_TEST_AUTHORITIES names
# (the tests' HTTPS server). For the window tests and the Windows checks; never
# installed.
if(BUILD_TESTING)
  add_executable(corvane-settings-testbuild tests/program/test_build_main.cpp)
  target_link_libraries(corvane-settings-testbuild PRIVATE corvane_settings_gui)
  add_dependencies(corvane-settings-testbuild corvane_settings_licenses)
  corvane_warnings(corvane-settings-testbuild)
  if(WIN32)
    set_target_properties(corvane-settings-testbuild PROPERTIES WIN32_EXECUTABLE ON)
  endif()
endif()

file(GLOB SETTINGS_GUI_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/gui/*.cpp)
if(SETTINGS_GUI_TESTS)
  corvane_test(corvane_settings_gui_tests SOURCES ${SETTINGS_GUI_TESTS} LIBS corvane_settings_gui corvane_test_support)
endif()
# The real program on Xvfb, driven with xdotool; screenshots go to build/screenshots.
file(GLOB SETTINGS_WINDOW_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/*.cpp)
if(SETTINGS_WINDOW_TESTS AND BUILD_TESTING AND NOT CMAKE_CROSSCOMPILING)
  if(NOT TARGET corvane_e2e_harness)
    add_subdirectory(${CMAKE_SOURCE_DIR}/tests/e2e/harness ${CMAKE_BINARY_DIR}/tests/e2e/harness)
  endif()
  corvane_test(corvane_settings_window_tests SOURCES ${SETTINGS_WINDOW_TESTS}
               LIBS corvane_settings_gui corvane_e2e_harness)
  if(TARGET corvane_settings_window_tests)
    target_compile_definitions(corvane_settings_window_tests PRIVATE
      CORVANE_SETTINGS_EXE="$<TARGET_FILE:corvane-settings>"
      CORVANE_SETTINGS_TEST_BUILD_EXE="$<TARGET_FILE:corvane-settings-testbuild>" CORVANE_EXE="$<TARGET_FILE:corvane>"
      CORVANE_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
    add_dependencies(corvane_settings_window_tests corvane-settings corvane-settings-testbuild corvane)
  endif()
endif()
