# Compiler settings shared by every Corvane target.

if(WIN32)
  # Windows 10 and later; Asio and our own code see the same target.
  add_compile_definitions(_WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
endif()

if(CORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(CORVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "CORVANE_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # clang only sees Asio's coroutine support when told.
  add_compile_definitions(ASIO_HAS_CO_AWAIT=1 ASIO_HAS_STD_COROUTINE=1)
endif()

option(CORVANE_WERROR "Treat warnings in Corvane's own code as errors (the dev, ci and windows presets turn it on)" OFF)

# Our own code is built with every common warning; with CORVANE_WERROR they stop the build.
# The warnings below are switched off because GCC 12 reports them wrongly in this code;
# each is a known false positive, not a fault of ours.
set(CORVANE_GCC_FALSE_POSITIVES
  # Asio's coroutine frames at -O1 and above: a frame allocated by Asio's recycling
  # allocator and freed through it is reported as a mismatched new/delete.
  -Wno-mismatched-new-delete
  # At -O2/-O3 a "literal" + std::string is reported as an overlapping memcpy
  # (GCC bug 105329).
  -Wno-restrict
  # The same inlined memcpy of "literal" + std::string, in the mingw-w64 build at -O2
  # and above, is reported as writing more than the largest object (GCC bug 105329).
  -Wno-stringop-overflow
  # Its twin for reads: std::string_view::find after substr() in the mingw-w64 build is
  # reported as reading more than the largest object (GCC bug 105329).
  -Wno-stringop-overread
  # At -O2/-O3 a std::optional or std::variant that is moved into, or read only after
  # it was engaged, is reported as maybe used uninitialised.
  -Wno-maybe-uninitialized)

function(corvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(CORVANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE ${CORVANE_GCC_FALSE_POSITIVES})
  endif()
endfunction()

option(CORVANE_PCH "Compile the slow third-party headers once per target (cmake/precompiled/)" ON)

# corvane_precompile(target [RUNTIME] [TESTS]): the target's files start from a precompiled
# header of common standard headers; RUNTIME adds Asio, spdlog and fmt (for targets that
# link them), TESTS adds GoogleTest and GoogleMock. Each target compiles its own with its
# own flags, so no flag has to match across targets.
function(corvane_precompile target)
  cmake_parse_arguments(P "RUNTIME;TESTS" "" "" ${ARGN})
  if(NOT CORVANE_PCH)
    return()
  endif()
  set(header standard)
  if(P_RUNTIME AND P_TESTS)
    set(header runtime_tests)
  elseif(P_RUNTIME)
    set(header runtime)
  elseif(P_TESTS)
    set(header tests)
  endif()
  target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/precompiled/${header}.hpp)
endfunction()

# End-to-end cases all use the product's fixed control port, 127.0.0.1:24851. Each enters
# a network of its own where the system lets a test make one (tests/e2e/harness/net.cpp),
# so they run side by side; where it cannot, they take turns: add ${CORVANE_E2E_TURNS} to
# their test properties.
set(CORVANE_E2E_TURNS)
if(BUILD_TESTING AND NOT CMAKE_CROSSCOMPILING)
  execute_process(COMMAND unshare --net true RESULT_VARIABLE _corvane_unshare OUTPUT_QUIET ERROR_QUIET)
  if(NOT _corvane_unshare EQUAL 0)
    set(CORVANE_E2E_TURNS RESOURCE_LOCK control_port)
  endif()
endif()

option(CORVANE_UNITY_TESTS "Compile each test binary's files in batches (one translation unit per batch)" OFF)
set(CORVANE_UNITY_BATCH 6 CACHE STRING "Test files per batch with CORVANE_UNITY_TESTS (0: all of a binary's files in one)")

# corvane_unity_tests(target): with CORVANE_UNITY_TESTS (on in the dev preset, which CI
# builds), a test binary's files are compiled a batch at a time as one translation unit.
# Test files repeat the same headers (Asio, GoogleTest, the libraries under test) and
# instantiate the same templates, so a batch costs far less than its files one by one:
# the main program's tests take 253 instead of 423 CPU seconds, and the whole native
# build is what a two-core CI machine waits on. Batches stay small enough for two cores to
# share. Names local to a test file must be unique within its binary, since a batch puts
# the files' anonymous namespaces together (configure with CORVANE_UNITY_BATCH=0 to
# check every combination at once).
function(corvane_unity_tests target)
  if(CORVANE_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${CORVANE_UNITY_BATCH})
  endif()
endfunction()

# corvane_test(name [RUNTIME] SOURCES... LIBS...) builds one GoogleTest binary and registers
# its cases; RUNTIME for the tests of libraries that use Asio (see corvane_precompile).
function(corvane_test name)
  cmake_parse_arguments(T "RUNTIME" "" "SOURCES;LIBS" ${ARGN})
  if(NOT BUILD_TESTING OR CMAKE_CROSSCOMPILING)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  corvane_warnings(${name})
  if(T_RUNTIME)
    corvane_precompile(${name} RUNTIME TESTS)
  else()
    corvane_precompile(${name} TESTS)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  corvane_unity_tests(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
