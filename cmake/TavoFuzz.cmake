# A fuzzing build: every library is compiled with libFuzzer's coverage hooks and AddressSanitizer and
# UndefinedBehaviorSanitizer, so a target finds crashes, leaks and undefined behaviour in the code it reaches.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TAVO_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
endif()
if(TAVO_SANITIZE)
  message(FATAL_ERROR "TAVO_FUZZ brings its own sanitizers: leave TAVO_SANITIZE off")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)

# tavo_add_fuzzer(<name> SOURCES ... LIBS ...): one libFuzzer target. Its seed corpus is fuzz/corpus/<name>/
# and its dictionary fuzz/dict/<name>.dict (when there is one); scripts/fuzz.sh finds both by the name.
function(tavo_add_fuzzer name)
  # SEEDS (extra seed folders) are read by scripts/fuzz.sh itself.
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;SEEDS" ${ARGN})
  add_executable(fuzz_${name} ${F_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  tavo_target_defaults(fuzz_${name})
  tavo_automoc(fuzz_${name})
  set_property(GLOBAL APPEND PROPERTY TAVO_FUZZERS ${name})
  add_dependencies(tavo_fuzzers fuzz_${name})
endfunction()
