# One interface target carries the language level, warnings and defines for every target.
add_library(qor_common INTERFACE)
target_compile_features(qor_common INTERFACE cxx_std_20)
target_compile_options(qor_common INTERFACE -Wall -Wextra)
target_compile_definitions(qor_common INTERFACE _FILE_OFFSET_BITS=64)
target_include_directories(qor_common INTERFACE ${PROJECT_SOURCE_DIR}/src)

# Test files are mostly GoogleTest macro expansions that run once; optimising them costs about
# half of the build's compile time and buys nothing, since the code under test lives in the
# libraries, which keep the build's flags.
set(KELO_TEST_CODE_FLAGS -O0 -g1 CACHE STRING "Compile options for the test files themselves")

# kelo_add_test(name sources... LIBS libs...): one executable per test file, registered with CTest.
function(kelo_add_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE ${KELO_TEST_CODE_FLAGS})
  target_link_libraries(${name} PRIVATE qor_common qor_testsupport GTest::gtest_main ${T_LIBS})
  if("qor_gui" IN_LIST T_LIBS AND TARGET kelo_gui_test_pch)
    target_precompile_headers(${name} REUSE_FROM kelo_gui_test_pch)
  else()
    target_precompile_headers(${name} REUSE_FROM kelo_test_pch)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

# Checked builds. KELO_SANITIZE: everything built with AddressSanitizer and
# UndefinedBehaviorSanitizer, any report failing the program (a second build folder, see
# scripts/test.sh). KELO_LIBFUZZER (clang only): the fuzz targets link clang's libFuzzer instead
# of the seeded driver, with the code they reach instrumented for coverage.
option(KELO_SANITIZE "Build with -fsanitize=address,undefined" OFF)
option(KELO_LIBFUZZER "Link the fuzz targets with libFuzzer (clang)" OFF)
if(KELO_SANITIZE OR KELO_LIBFUZZER)
  # -O1 and line tables keep a sanitized build quick and its reports readable.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -O1 -g1)
  add_link_options(-fsanitize=address,undefined)
endif()
# KELO_TSAN: ThreadSanitizer instead, for the tests of the code that runs threads (a third build
# folder, see scripts/tsan.sh); it cannot share a program with AddressSanitizer.
option(KELO_TSAN "Build with -fsanitize=thread" OFF)
if(KELO_TSAN)
  if(KELO_SANITIZE OR KELO_LIBFUZZER)
    message(FATAL_ERROR "KELO_TSAN cannot be combined with KELO_SANITIZE or KELO_LIBFUZZER")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1 -g1)
  add_link_options(-fsanitize=thread)
endif()
# Checked builds keep their assertions whatever the build type: the module states and the
# databank store check that their lock is held, a console and a transfer service that they
# are called by the thread that made them. Placed after the build type's -DNDEBUG.
if(KELO_SANITIZE OR KELO_TSAN)
  add_compile_options(-UNDEBUG)
endif()
if(KELO_LIBFUZZER)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KELO_LIBFUZZER needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# kelo_add_fuzz(name source CORPUS dir LIBS libs...): a fuzz target whose input starts from the
# files in dir. In the suite it runs for two seconds with a fixed seed; scripts/bench.sh runs
# it longer. With libFuzzer, new inputs it finds go to a folder in the build, never the corpus.
function(kelo_add_fuzz name source)
  cmake_parse_arguments(F "" "CORPUS" "LIBS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE qor_common ${F_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE KELO_FUZZ_CORPUS="${F_CORPUS}")
  if(KELO_LIBFUZZER)
    target_compile_definitions(${name} PRIVATE KELO_LIBFUZZER)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(found ${CMAKE_CURRENT_BINARY_DIR}/${name}-found)
    file(MAKE_DIRECTORY ${found})
    add_test(NAME ${name} COMMAND ${name} -max_total_time=2 -seed=1 ${found} ${F_CORPUS})
  else()
    add_test(NAME ${name} COMMAND ${name} 2)
  endif()
endfunction()
