# Warnings, sanitizers and the test helper shared by every target.

set(TAVO_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

if(TAVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# tavo_target_defaults(<target>): warnings for our own code only.
function(tavo_target_defaults target)
  target_compile_options(${target} PRIVATE ${TAVO_WARNINGS})
endfunction()

# tavo_add_test(<name> SOURCES ... LIBS ... [ENV ...] [TIMEOUT s] [LABELS ...])
# One Qt Test executable, run by CTest headless.
function(tavo_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  tavo_target_defaults(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin AUTOMOC ON)
  target_compile_definitions(${name} PRIVATE TAVO_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
                                             TAVO_BUILD_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(env QT_QPA_PLATFORM=offscreen
          "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
          "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
          ${T_ENV})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}" LABELS "${T_LABELS}")
endfunction()
