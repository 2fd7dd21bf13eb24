# Shared by the standalone fuzz projects under fuzz/: libFuzzer needs clang.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "libFuzzer needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH repository)
file(GLOB text_sources ${repository}/core/text/*.cpp)

# quistrel_fuzz_target(NAME SOURCES src... [LIBS lib...]): the core's text
# routines are always built in.
function(quistrel_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${text_sources})
  target_include_directories(${name} PRIVATE ${repository})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_options(${name} PRIVATE -g -O1 -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
endfunction()
