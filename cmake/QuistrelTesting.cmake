include(GoogleTest)
find_package(GTest REQUIRED)

# The small public-domain corpus the tests read; it travels with the sources.
set(QUISTREL_CORPUS_DIR ${PROJECT_SOURCE_DIR}/tests/fixtures/corpus)

# What every test may use: temporary folders, whole files, running a built tool,
# replaying a fuzzer's inputs.
add_library(quistrel_test_support STATIC ${PROJECT_SOURCE_DIR}/tests/support/files.cpp
                                         ${PROJECT_SOURCE_DIR}/tests/support/fuzz_replay.cpp
                                         ${PROJECT_SOURCE_DIR}/tests/support/tool_run.cpp)
target_include_directories(quistrel_test_support PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(quistrel_test_support PRIVATE QUISTREL_BIN_DIR="${QUISTREL_BIN_DIR}"
                                                         QUISTREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(quistrel_test_support PUBLIC GTest::gtest)

# The entry point of tests that need a QApplication, with the helpers and the
# scripted dialog interface those tests share.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_library(quistrel_qt_test_main OBJECT ${PROJECT_SOURCE_DIR}/tests/support/qt_test_main.cpp
                                         ${PROJECT_SOURCE_DIR}/tests/support/test_support.cpp
                                         ${PROJECT_SOURCE_DIR}/tests/support/scripted_dialogs.cpp)
target_include_directories(quistrel_qt_test_main PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quistrel_qt_test_main
  PUBLIC quistrel_test_support quistrel_project quistrel_platform Qt6::Widgets GTest::gtest)

# quistrel_add_test(NAME SOURCES src... [LIBS lib...] [OFFSCREEN])
# One GoogleTest executable; OFFSCREEN gives it a QApplication on Qt's
# offscreen platform.
function(quistrel_add_test name)
  cmake_parse_arguments(ARG "OFFSCREEN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  if(ARG_OFFSCREEN)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} quistrel_qt_test_main GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} quistrel_test_support GTest::gtest
                                          GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    QUISTREL_BIN_DIR="${QUISTREL_BIN_DIR}"
    QUISTREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUISTREL_CORPUS_DIR="${QUISTREL_CORPUS_DIR}")
  set(env "ASAN_OPTIONS=detect_leaks=0")
  if(ARG_OFFSCREEN)
    # Qt WebEngine's own Chromium frees some objects through a base of another
    # size, which AddressSanitizer reports inside the library, never in ours.
    # The test entry sets the platform and the viewer's sandbox itself; a
    # second variable here would be read as a property of its own.
    set(env "ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0")
  endif()
  # Tests on the offscreen platform carry the label "gui": ctest -L gui runs just them.
  set(label core)
  if(ARG_OFFSCREEN)
    set(label gui)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "${env}" LABELS ${label})
endfunction()
