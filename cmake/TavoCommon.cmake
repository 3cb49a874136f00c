# Warnings, sanitizers and the test helper shared by every target.

set(TAVO_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

if(TAVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Programs not position independent: the sanitizers' per-check data would otherwise need a dynamic relocation
  # each, hundreds of thousands of them in the stand-in engine and over a hundred megabytes in a test program,
  # which the linker writes and every start applies. The tests start the stand-ins and the tools hundreds of
  # times.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()

# What every test run under CTest gets in its environment (and passes on to the programs it starts).
# intercept_tls_get_addr=0: this compiler's sanitizer runtime takes a thread-local block that happens to start
# 16 bytes into a page for one with an old glibc's header and reads the words before it as an address, so
# LeakSanitizer's tracer crashed at exit ("Tracer caught signal 11") in whichever program's allocations fell
# that way, every time, with every test passed. The blocks stay reachable for the leak check through glibc's
# own table of them, which lives on the heap.
set(TAVO_SANITIZER_ASAN_OPTIONS intercept_tls_get_addr=0)
set(TAVO_TEST_ENV
    "ASAN_OPTIONS=${TAVO_SANITIZER_ASAN_OPTIONS}"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# The test programs' own units: what the tests run (the libraries, the app, the stand-ins, the vision tool)
# keeps every check and its line tables, while the drivers compile with AddressSanitizer alone and without
# debug information. Their units are half the sanitized build's compile time, most of it spent writing debug
# information for Qt's and the records' templates; a report still names each frame's function, and the
# product's frames their file and line. Line tables (-g1) are all a sanitizer's report reads: full debug
# information would take the product's units about two fifths longer to compile, for a debugger alone.
# TAVO_TEST_DEBUG_INFO=ON compiles everything with full debug information and the drivers with UBSan too.
option(TAVO_TEST_DEBUG_INFO "Full debug information everywhere and UBSan in the test programs, for a debugger" OFF)
if(TAVO_SANITIZE AND NOT TAVO_TEST_DEBUG_INFO)
  # After the build type's -g on the command line, so it wins.
  add_compile_options(-g1)
endif()

# tavo_test_code(<target>): marks a target as test code (see above).
function(tavo_test_code target)
  if(TAVO_SANITIZE AND NOT TAVO_TEST_DEBUG_INFO)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined -g0)
  endif()
endfunction()

# tavo_target_defaults(<target>): warnings for our own code only.
function(tavo_target_defaults target)
  target_compile_options(${target} PRIVATE ${TAVO_WARNINGS})
  # No "<target>_EXPORTS" define for a shared library: nothing reads it, and without it a unit compiles alike
  # in the shared test build and the static app build, so either finds the other's compiler cache.
  set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "")
endfunction()

# tavo_automoc(<target>): moc for the target's sources, through the wrapper of cmake/Moc.cmake.
function(tavo_automoc target)
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  if(TAVO_MOC)
    set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${TAVO_MOC})
  endif()
endfunction()

# Precompiled headers: the large third-party headers most units read, simdjson (through the records) and Qt
# Core above all, then QCoro, Qt Network and Qt Widgets where a target uses them. Only headers named in angle
# brackets, so that the generated header reads alike in every clone and the compiler cache serves the
# precompiled header (and every unit built on it) to a fresh clone too.
# Off by default: gcc 12 cannot always map a precompiled header of this size at the address it was made for
# ("PCH allocation failure", at random), which would fail a build for nothing.
option(TAVO_PCH "Precompile the large third-party headers" OFF)
set(TAVO_PCH_CORE <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray> <QJsonDocument>
                  <QJsonObject> <QList> <QMap> <QObject> <QPointer> <QSet> <QString> <QStringList> <QTimer> <QUrl>
                  <algorithm> <chrono> <functional> <memory> <optional> <string> <vector> <simdjson.h>)
set(TAVO_PCH_CORO <QCoroTask> <QNetworkAccessManager> <QNetworkReply>)
set(TAVO_PCH_WIDGETS <QWidget> <QPainter> <QPainterPath> <QBoxLayout> <QLabel> <QPushButton> <QAbstractButton>
                     <QApplication> <QtMath>)

# tavo_precompile(<target> PRIVATE <header> ...) or tavo_precompile(<target> REUSE_FROM <other>): the latter
# shares <other>'s precompiled header, for targets whose flags agree on everything the headers read.
function(tavo_precompile target)
  if(TAVO_PCH)
    target_precompile_headers(${target} ${ARGN})
  endif()
endfunction()

# Unity build: most of a unit's compile time here goes to reading the same large headers (Qt, QCoro, the
# records and the store) again, so the big targets compile their sources in batches, each batch one unit.
# The batch files name their sources by a path relative to themselves, so that a batch reads alike in every
# clone that builds inside itself (as CI does) and the compiler cache serves it to a fresh clone.
option(TAVO_UNITY "Compile the large targets' sources in batches" ON)
set(TAVO_UNITY_BATCH 16 CACHE STRING "Sources per batch of a unity build")

# tavo_unity_build(<target>): batches the target's own .cpp sources in the order of their paths, so a feature's
# files share a batch and an edit recompiles only its neighbours. Sources with compile definitions or options of
# their own, or marked SKIP_UNITY_BUILD_INCLUSION, stay units of their own.
function(tavo_unity_build target)
  if(NOT TAVO_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(batched)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.cpp$" AND NOT source MATCHES "^\\$<")
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
      string(FIND "${path}" "${PROJECT_SOURCE_DIR}/" at)
      # A source with definitions or options of its own keeps them only as a unit of its own.
      get_source_file_property(definitions ${source} COMPILE_DEFINITIONS)
      get_source_file_property(options ${source} COMPILE_OPTIONS)
      get_source_file_property(skip ${source} SKIP_UNITY_BUILD_INCLUSION)
      if(at EQUAL 0 AND NOT definitions AND NOT options AND NOT skip)
        list(APPEND batched ${path})
      endif()
    endif()
  endforeach()
  list(SORT batched)
  list(LENGTH batched count)
  if(count LESS 2)
    return()
  endif()
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity)
  set(index 0)
  set(unit)
  set(filled 0)
  foreach(path IN LISTS batched)
    file(RELATIVE_PATH relative ${folder} ${path})
    string(APPEND unit "#include \"${relative}\"\n")
    math(EXPR filled "${filled} + 1")
    if(filled EQUAL TAVO_UNITY_BATCH)
      file(GENERATE OUTPUT ${folder}/batch_${index}.cpp CONTENT "// Generated by tavo_unity_build.\n${unit}")
      target_sources(${target} PRIVATE ${folder}/batch_${index}.cpp)
      math(EXPR index "${index} + 1")
      set(unit)
      set(filled 0)
    endif()
  endforeach()
  if(filled GREATER 0)
    file(GENERATE OUTPUT ${folder}/batch_${index}.cpp CONTENT "// Generated by tavo_unity_build.\n${unit}")
    target_sources(${target} PRIVATE ${folder}/batch_${index}.cpp)
  endif()
  # Still listed, so that editors and the moc see them, but compiled only through their batch.
  set_source_files_properties(${batched} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  # GCC warns of a class (a coroutine's frame among them) that holds a type of an anonymous namespace when
  # the class is in an included file, as a header's would be seen by many units; in a batch every source is
  # an included file.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# tavo_add_test(<name> SOURCES ... LIBS ... [PATHS <identifier> <path> ...] [ENV ...] [TIMEOUT s] [COST s] [LABELS ...]
#                [PARTS <part>: <function>... [<part>: <function>...]...])
# One CTest test, run headless: the test classes its sources register with TAVO_TEST_MAIN or
# TAVO_TEST_GUILESS_MAIN (tests/support/TestMain.h). The tests of one folder share one program,
# "tests_<folder>", compiled in batches (tavo_unity_build): a test unit spends about half its time reading
# headers its neighbours read too. CTest starts the program once per test, naming the test's classes.
# The source folder, the build folder and any PATHS (which may be generator expressions) reach the program
# through tests/support/TestPaths.h: they are compiled into one small generated unit, as an absolute path on a
# compile line would make every clone miss the compiler cache.
# PARTS makes a test of one class several CTest tests, "<name>_<part>", each running the functions it names
# in a program of its own, so that a long test whose functions mostly wait on the programs they start runs
# them side by side. Every test function of the class goes in exactly one part; each part gets the TIMEOUT
# and COST given.
function(tavo_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT;COST" "SOURCES;LIBS;PATHS;ENV;LABELS;PARTS" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(program tests_${folder})
  set(classes)
  set(class_source)
  foreach(source IN LISTS T_SOURCES)
    if(source MATCHES "\\.cpp$")
      get_filename_component(path ${source} ABSOLUTE)
      file(STRINGS ${path} mains REGEX "^TAVO_TEST_(GUILESS_)?MAIN\\(")
      foreach(main IN LISTS mains)
        string(REGEX REPLACE "^TAVO_TEST_(GUILESS_)?MAIN\\(([A-Za-z0-9_]+)\\).*" "\\2" class "${main}")
        list(APPEND classes ${class})
        set(class_source ${path})
      endforeach()
    endif()
  endforeach()
  if(NOT classes)
    message(FATAL_ERROR "tavo_add_test(${name}): no TAVO_TEST_MAIN or TAVO_TEST_GUILESS_MAIN in its sources")
  endif()
  if(NOT TARGET ${program})
    add_executable(${program} ${CMAKE_CURRENT_BINARY_DIR}/${program}_paths.cpp)
    target_link_libraries(${program} PRIVATE tavo_test_main)
    tavo_target_defaults(${program})
    tavo_test_code(${program})
    set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
    tavo_automoc(${program})
    set_property(TARGET ${program} PROPERTY TAVO_TEST_PATHS sourceDir ${CMAKE_CURRENT_SOURCE_DIR}
                                                            buildDir ${CMAKE_BINARY_DIR})
    # Once the folder has named all its tests: their paths and their batches. (A deferred call reads its
    # arguments when it runs, so the name goes in as text.)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _tavo_test_program_done ${program})")
  endif()
  target_sources(${program} PRIVATE ${T_SOURCES})
  target_link_libraries(${program} PRIVATE Qt6::Test ${T_LIBS})
  # A path the program already has must name the same place for every test of the folder.
  get_target_property(known ${program} TAVO_TEST_PATHS)
  set(paths ${T_PATHS})
  while(paths)
    list(POP_FRONT paths identifier path)
    list(FIND known ${identifier} at)
    if(at EQUAL -1)
      set_property(TARGET ${program} APPEND PROPERTY TAVO_TEST_PATHS ${identifier} ${path})
      list(APPEND known ${identifier} ${path})
    else()
      math(EXPR at "${at} + 1")
      list(GET known ${at} other)
      if(NOT other STREQUAL path)
        message(FATAL_ERROR "tavo_add_test(${name}): ${identifier} is ${other} for another test of ${program}")
      endif()
    endif()
  endwhile()
  # The shared fixtures (tests/CMakeLists.txt): static libraries, so a program links only the fixtures it uses.
  if(TARGET tavo_test_fixtures AND T_LIBS MATCHES "(^|;)tavo_(store|views|app)(;|$)")
    target_link_libraries(${program} PRIVATE tavo_test_fixtures)
  endif()
  if(TARGET tavo_test_view_fixtures AND T_LIBS MATCHES "(^|;)tavo_(views|app)(;|$)")
    target_link_libraries(${program} PRIVATE tavo_test_view_fixtures)
  endif()
  # Tests built on the records share one precompiled header (tests/CMakeLists.txt).
  get_target_property(precompiled ${program} TAVO_TEST_PRECOMPILED)
  if(NOT precompiled AND TARGET tavo_test_pch
     AND T_LIBS MATCHES "(^|;)tavo_(records|common|engine|store|views|app)(;|$)")
    tavo_precompile(${program} REUSE_FROM tavo_test_pch)
    set_property(TARGET ${program} PROPERTY TAVO_TEST_PRECOMPILED ON)
  endif()
  set(command ${PROJECT_SOURCE_DIR}/scripts/run-test.sh $<TARGET_FILE:${program}> ${classes})
  if(T_PARTS)
    _tavo_test_parts(${name} "${classes}" ${class_source} "${T_PARTS}")
    # "<part>:" starts a part, and the functions that follow are its own.
    set(names)
    set(functions)
    foreach(word IN LISTS T_PARTS ITEMS "end:")
      if(word MATCHES "^(.*):$")
        if(functions)
          add_test(NAME ${name}_${part_name} COMMAND ${command} --part ${functions})
          list(APPEND names ${name}_${part_name})
        endif()
        set(part_name ${CMAKE_MATCH_1})
        set(functions)
      else()
        list(APPEND functions ${word})
      endif()
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${command})
    set(names ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # Qt Test's own watchdog (300 s unless told) would end a long test program before CTest's limit does, and
  # on a busy machine it fired on the program's running time rather than one function's: let CTest's limit rule.
  math(EXPR watchdog "${T_TIMEOUT} * 1000")
  # A test's own settings come after the shared ones and so win, but its ASAN_OPTIONS add to the shared ones.
  set(env QT_QPA_PLATFORM=offscreen QTEST_FUNCTION_TIMEOUT=${watchdog} ${TAVO_TEST_ENV})
  foreach(entry IN LISTS T_ENV)
    if(entry MATCHES "^ASAN_OPTIONS=(.*)$")
      list(APPEND env "ASAN_OPTIONS=${TAVO_SANITIZER_ASAN_OPTIONS}:${CMAKE_MATCH_1}")
    else()
      list(APPEND env "${entry}")
    endif()
  endforeach()
  set_tests_properties(${names} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}" LABELS "${T_LABELS}")
  # COST: about the test's seconds on two cores, for the long ones. CTest starts the costliest first, but a fresh
  # clone has no timings of an earlier run and would start them in folder order, leaving a long one started last
  # to run alone at the end.
  if(T_COST)
    set_tests_properties(${names} PROPERTIES COST ${T_COST})
  endif()
endfunction()

# The checks of tavo_add_test's PARTS: one class, and each of its test functions (its private slots without
# arguments, as Qt Test finds them, less the ones it calls around them and their data functions) in exactly
# one part, so that a function added later is not left out of every part.
function(_tavo_test_parts name classes source parts)
  list(LENGTH classes count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "tavo_add_test(${name}): PARTS needs a test of one class")
  endif()
  file(READ ${source} text)
  string(FIND "${text}" "private Q_SLOTS:" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "tavo_add_test(${name}): no \"private Q_SLOTS:\" in ${source}")
  endif()
  string(SUBSTRING "${text}" ${at} -1 text)
  string(FIND "${text}" "\n};" end)
  string(SUBSTRING "${text}" 0 ${end} text)
  string(REGEX MATCHALL "\n    void [A-Za-z0-9_]+\\(\\)" declared "${text}")
  set(functions)
  foreach(function IN LISTS declared)
    string(REGEX REPLACE "^\n    void ([A-Za-z0-9_]+).*" "\\1" function "${function}")
    if(NOT function MATCHES "^(initTestCase|initTestCase_data|cleanupTestCase|init|cleanup)$|_data$")
      list(APPEND functions ${function})
    endif()
  endforeach()
  set(named)
  set(part_names)
  set(empty "")
  foreach(word IN LISTS parts ITEMS "end:")
    if(word MATCHES "^([A-Za-z0-9_]+):$")
      if(empty)
        message(FATAL_ERROR "tavo_add_test(${name}): the part ${empty} names no function")
      endif()
      if(CMAKE_MATCH_1 IN_LIST part_names)
        message(FATAL_ERROR "tavo_add_test(${name}): two parts are called ${CMAKE_MATCH_1}")
      endif()
      list(APPEND part_names ${CMAKE_MATCH_1})
      set(empty ${CMAKE_MATCH_1})
    elseif(NOT part_names)
      message(FATAL_ERROR "tavo_add_test(${name}): PARTS starts with a function, not \"<part>:\"")
    elseif(NOT word IN_LIST functions)
      message(FATAL_ERROR "tavo_add_test(${name}): ${word} is no test function of ${classes}")
    elseif(word IN_LIST named)
      message(FATAL_ERROR "tavo_add_test(${name}): ${word} is in two parts")
    else()
      list(APPEND named ${word})
      set(empty "")
    endif()
  endforeach()
  foreach(function IN LISTS functions)
    if(NOT function IN_LIST named)
      message(FATAL_ERROR "tavo_add_test(${name}): ${function} of ${classes} is in no part")
    endif()
  endforeach()
endfunction()

# The end of a test folder (called deferred by tavo_add_test): its program's paths unit and its batches.
function(_tavo_test_program_done program)
  get_target_property(paths ${program} TAVO_TEST_PATHS)
  set(unit "// Generated by tavo_add_test.\nnamespace testsupport {\n")
  while(paths)
    list(POP_FRONT paths identifier path)
    string(REPLACE "\\" "\\\\" path "${path}")
    string(REPLACE "\"" "\\\"" path "${path}")
    string(APPEND unit "extern const char ${identifier}[];\nconst char ${identifier}[] = \"${path}\";\n")
  endwhile()
  string(APPEND unit "}\n")
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${program}_paths.cpp CONTENT "${unit}")
  # Its own unit: the paths differ between clones, and a batch that read them would miss the compiler cache.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${program}_paths.cpp
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  tavo_unity_build(${program})
endfunction()
