include(GoogleTest)
find_package(GTest REQUIRED)

# quistrel_add_test(NAME SOURCES src... [LIBS lib...] [OFFSCREEN])
# One GoogleTest executable; OFFSCREEN runs it on Qt's offscreen platform.
function(quistrel_add_test name)
  cmake_parse_arguments(ARG "OFFSCREEN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QUISTREL_BIN_DIR="${QUISTREL_BIN_DIR}"
    QUISTREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUISTREL_CORPUS_DIR="${PROJECT_SOURCE_DIR}/../shared/corpus")
  set(env "ASAN_OPTIONS=detect_leaks=0")
  if(ARG_OFFSCREEN)
    list(APPEND env "QT_QPA_PLATFORM=offscreen" "QTWEBENGINE_DISABLE_SANDBOX=1"
                    "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ENVIRONMENT "${env}")
endfunction()
