# One interface target carries the language level, warnings and defines for every target.
add_library(qor_common INTERFACE)
target_compile_features(qor_common INTERFACE cxx_std_20)
target_compile_options(qor_common INTERFACE -Wall -Wextra)
target_compile_definitions(qor_common INTERFACE _FILE_OFFSET_BITS=64)
target_include_directories(qor_common INTERFACE ${PROJECT_SOURCE_DIR}/src)

# kelo_add_test(name sources... LIBS libs...): one executable per test file, registered with CTest.
function(kelo_add_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE qor_common qor_testsupport GTest::gtest_main ${T_LIBS})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
