# Cross build for 64-bit Windows with mingw-w64 (posix thread model), linked
# statically so the programs need no extra DLLs. The `windows` preset uses it:
#
#   cmake --preset windows && cmake --build --preset windows
#
# Libraries that Debian does not package for mingw (OpenSSL, libpng, libcurl, GLFW,
# FriBidi, and fmt and spdlog, whose headers the native build takes from the system)
# are built from Debian's sources by scripts/mingw-*.sh into the dependency cache
# outside the repository (the first configure builds them, later ones find them);
# -DCORVANE_MINGW_OPENSSL=<prefix> and its kin, or environment variables of the same
# names, name other builds instead.
#
# The header-only libraries of the build machine (Asio, toml++, nlohmann-json, CLI11)
# are exposed through a staging folder of symlinks in the build tree, never through all
# of /usr/include; toml++ header-only through a generated pkg-config file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Libraries not packaged for mingw are built from Debian's source by our scripts into
# prefixes, named by a cache variable, else the environment variable of the same name,
# else the script's own build in the dependency cache (built on first use); each prefix
# joins the find root. Inside try_compile the values come from the outer run.
get_property(_corvane_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
macro(corvane_mingw_prefix var script)
  if(NOT ${var} AND DEFINED ENV{${var}})
    set(${var} "$ENV{${var}}")
  endif()
  # CORVANE_MINGW_NO_BUILD: a dependency's own build through this file (libcurl's) takes
  # only the prefixes it is given; running the scripts from there would build the others
  # needlessly, and its own script would wait on the lock its caller holds.
  if(NOT ${var} AND NOT _corvane_in_try_compile AND NOT CORVANE_MINGW_NO_BUILD)
    execute_process(COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/../scripts/${script}"
      OUTPUT_VARIABLE _corvane_out RESULT_VARIABLE _corvane_rc)
    if(NOT _corvane_rc EQUAL 0)
      message(FATAL_ERROR "scripts/${script} could not build a library for the Windows build from Debian's "
                          "source (exit code ${_corvane_rc}; its reason is above). It needs the network once to "
                          "fetch the source; or configure with -D${var}=<prefix> (or set the environment "
                          "variable ${var}) naming a mingw-w64 build of that library made before.")
    endif()
    string(STRIP "${_corvane_out}" _corvane_out)
    string(REGEX REPLACE ".*\n" "" _corvane_out "${_corvane_out}")
    set(${var} "${_corvane_out}" CACHE PATH "Prefix of the mingw build of scripts/${script}")
    set(ENV{${var}} "${_corvane_out}")
  endif()
  if(${var})
    list(APPEND CMAKE_FIND_ROOT_PATH "${${var}}")
  endif()
endmacro()

# OpenSSL (scripts/mingw-openssl.sh).
corvane_mingw_prefix(CORVANE_MINGW_OPENSSL mingw-openssl.sh)
if(CORVANE_MINGW_OPENSSL)
  set(OPENSSL_ROOT_DIR "${CORVANE_MINGW_OPENSSL}")
  set(OPENSSL_USE_STATIC_LIBS TRUE)
endif()
# libpng (scripts/mingw-libpng.sh), over the packaged static zlib.
corvane_mingw_prefix(CORVANE_MINGW_LIBPNG mingw-libpng.sh)
if(CORVANE_MINGW_LIBPNG)
  set(PNG_LIBRARY "${CORVANE_MINGW_LIBPNG}/lib/libpng16.a" CACHE FILEPATH "" FORCE)
  set(PNG_PNG_INCLUDE_DIR "${CORVANE_MINGW_LIBPNG}/include" CACHE PATH "" FORCE)
endif()
# GLFW (scripts/mingw-glfw.sh), for the settings program.
corvane_mingw_prefix(CORVANE_MINGW_GLFW mingw-glfw.sh)
if(CORVANE_MINGW_GLFW)
  set(glfw3_DIR "${CORVANE_MINGW_GLFW}/lib/cmake/glfw3" CACHE PATH "" FORCE)
endif()
# FriBidi (scripts/mingw-fribidi.sh), for the settings program's right-to-left text.
corvane_mingw_prefix(CORVANE_MINGW_FRIBIDI mingw-fribidi.sh)
set(ZLIB_LIBRARY "/usr/x86_64-w64-mingw32/lib/libz.a" CACHE FILEPATH "" FORCE)
set(ZLIB_INCLUDE_DIR "/usr/x86_64-w64-mingw32/include" CACHE PATH "" FORCE)
# fmt and spdlog (scripts/mingw-fmt.sh, scripts/mingw-spdlog.sh): compiled once, not
# header-only in every file.
corvane_mingw_prefix(CORVANE_MINGW_FMT mingw-fmt.sh)
if(CORVANE_MINGW_FMT)
  set(fmt_DIR "${CORVANE_MINGW_FMT}/lib/cmake/fmt" CACHE PATH "" FORCE)
endif()
corvane_mingw_prefix(CORVANE_MINGW_SPDLOG mingw-spdlog.sh)
if(CORVANE_MINGW_SPDLOG)
  set(spdlog_DIR "${CORVANE_MINGW_SPDLOG}/lib/cmake/spdlog" CACHE PATH "" FORCE)
endif()
# libcurl (scripts/mingw-curl.sh), over the same static zlib.
corvane_mingw_prefix(CORVANE_MINGW_CURL mingw-curl.sh)
if(CORVANE_MINGW_CURL)
  set(CURL_DIR "${CORVANE_MINGW_CURL}/lib/cmake/CURL" CACHE PATH "" FORCE)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CORVANE_MINGW_OPENSSL CORVANE_MINGW_LIBPNG CORVANE_MINGW_CURL
  CORVANE_MINGW_GLFW CORVANE_MINGW_FRIBIDI CORVANE_MINGW_FMT CORVANE_MINGW_SPDLOG)

if(NOT _corvane_in_try_compile)
  set(_corvane_stage "${CMAKE_BINARY_DIR}/mingw-stage")
  file(MAKE_DIRECTORY "${_corvane_stage}/include" "${_corvane_stage}/pkgconfig")
  foreach(_entry asio asio.hpp toml++ nlohmann CLI)
    if(EXISTS "/usr/include/${_entry}" AND NOT EXISTS "${_corvane_stage}/include/${_entry}")
      file(CREATE_LINK "/usr/include/${_entry}" "${_corvane_stage}/include/${_entry}" SYMBOLIC)
    endif()
  endforeach()
  # toml++ as a header-only library for pkg_check_modules(... tomlplusplus).
  file(WRITE "${_corvane_stage}/pkgconfig/tomlplusplus.pc"
    "Name: tomlplusplus\nDescription: TOML parser (header-only)\nVersion: 3.3.0\nLibs:\nCflags: -DTOML_HEADER_ONLY=1\n")
  # Package configurations of the header-only libraries, for find_package().
  foreach(_pkg CLI11:CLI11::CLI11 nlohmann_json:nlohmann_json::nlohmann_json)
    string(REPLACE ":" ";" _parts "${_pkg}")
    list(GET _parts 0 _name)
    list(SUBLIST _parts 1 -1 _target_parts)
    string(JOIN "::" _target ${_target_parts})
    file(WRITE "${_corvane_stage}/cmake/${_name}/${_name}Config.cmake"
      "if(NOT TARGET ${_target})\n  add_library(${_target} INTERFACE IMPORTED)\nendif()\n")
    set(${_name}_DIR "${_corvane_stage}/cmake/${_name}" CACHE PATH "" FORCE)
  endforeach()
  set(ENV{PKG_CONFIG_LIBDIR} "${_corvane_stage}/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES "${_corvane_stage}/include")
  set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES "${_corvane_stage}/include")
endif()
