# Build helpers shared by every folder.

# A static library of every .cpp in the calling folder; an interface target while the folder has none.
function(tamsa_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} Threads::Threads)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

# A module the program loads when it first needs it (platform/kernel/LoadableModule.h): NAME.so,
# made of the whole of the static libraries given (whose code must be position-independent), put
# into the build tree's module folder and installed into the program's module folder.
#   tamsa_module(display-x11 LIBS platform_display_x11)
function(tamsa_module name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  # The code is all in the libraries; CMake wants a source of the module's own.
  set(source ${PROJECT_BINARY_DIR}/generated/modules/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The module ${name}: its libraries, whole.\n")
  add_library(${name} MODULE ${source})
  foreach(library IN LISTS ARG_LIBS)
    target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
  endforeach()
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${ZARNOK_BUILD_MODULE_DIR})
  # A copy of the C++ library and its unwinder of its own, as the program has, with their symbols
  # kept inside the module: loading the shared libstdc++ was most of the first module's load, on
  # the way to a window's first frame, and hidden symbols are bound when the module is linked,
  # not looked up when it is loaded. No exception is thrown from one side to the other: the
  # interfaces pass plain values, strings and objects with virtual functions, and neither the
  # modules nor the callbacks they make throw. (The sanitizers keep the shared ones, which their
  # runtimes expect.)
  if(NOT TAMSA_SANITIZE)
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc
                        LINKER:--exclude-libs,libstdc++.a:libgcc.a:libgcc_eh.a)
  endif()
  install(TARGETS ${name} LIBRARY DESTINATION ${ZARNOK_MODULE_INSTALL_DIR})
endfunction()

# Japanese texts for a target: a table of NAME<tab>text lines in UTF-8 (readable and editable as
# it is), turned into the system's code page (CP932) by iconv when the target is built, as the
# header <generated>/<folder>/<Name>.h of `inline constexpr char NAME[]` constants in NAMESPACE.
#   tamsa_cp932_texts(target TABLE Texts.txt NAMESPACE zarnok::texts)
find_program(TAMSA_ICONV iconv REQUIRED)
function(tamsa_cp932_texts target)
  cmake_parse_arguments(ARG "" "TABLE;NAMESPACE" "" ${ARGN})
  get_filename_component(stem ${ARG_TABLE} NAME_WE)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(table ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_TABLE})
  set(header ${PROJECT_BINARY_DIR}/generated/${folder}/${stem}.h)
  add_custom_command(OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated/${folder}
    COMMAND ${TAMSA_ICONV} -f UTF-8 -t CP932 -o ${header}.cp932 ${table}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${header}.cp932 -DOUTPUT=${header} -DSOURCE=${folder}/${ARG_TABLE}
      -DNAMESPACE=${ARG_NAMESPACE} -P ${PROJECT_SOURCE_DIR}/cmake/Cp932Header.cmake
    DEPENDS ${table} ${PROJECT_SOURCE_DIR}/cmake/Cp932Header.cmake
    COMMENT "CP932 texts of ${folder}/${ARG_TABLE}"
    VERBATIM)
  target_sources(${target} PRIVATE ${header})
  target_include_directories(${target} PUBLIC ${PROJECT_BINARY_DIR}/generated)
endfunction()

# Test code is built for a quick compile rather than for speed: -Og takes about a third of -O2's
# compile time (less than half of the sanitizer builds' -O1) and still drives the program and the
# libraries, which keep the build type's flags; line tables are all a failing test's backtrace needs.
function(tamsa_test_code target)
  if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    target_compile_options(${target} PRIVATE -Og -g1)
  endif()
endfunction()

# GoogleTest's and GoogleMock's headers, compiled once for every test binary: reading them is
# about a second of every test source's compile time. (A test source still includes what it uses.)
function(tamsa_test_headers name)
  if(NOT TARGET tamsa_test_headers)
    file(WRITE ${PROJECT_BINARY_DIR}/tamsa_test_headers.cpp "")
    add_library(tamsa_test_headers OBJECT ${PROJECT_BINARY_DIR}/tamsa_test_headers.cpp)
    target_link_libraries(tamsa_test_headers PRIVATE GTest::gtest GTest::gmock)
    target_compile_definitions(tamsa_test_headers PRIVATE
      TAMSA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TAMSA_BINARY_DIR="${PROJECT_BINARY_DIR}")
    target_precompile_headers(tamsa_test_headers PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    tamsa_test_code(tamsa_test_headers)
  endif()
  target_precompile_headers(${name} REUSE_FROM tamsa_test_headers)
endfunction()

# A GoogleTest binary registered test by test with CTest, linked with what tests share
# (tests/support). It is named after its folder: tests/platform/kernel/text holds
# test_platform_kernel_text, and a second binary of a folder adds what it tests (test_hardening_rows).
#   NETNS   each test runs in a private network namespace with lo up (tools/netns-run)
#   SERIAL  the tests do not run alongside others (timing-sensitive)
#   LABELS  "tsan" marks tests that the ThreadSanitizer build runs, "smoke" the few that the check
#           on a fresh root runs (one for each outside program the suite needs)
#   TSAN_TESTS, SMOKE_TESTS  the tests labelled "tsan" or "smoke" by name ("Suite.Name:Suite.Other"),
#           when only some of the binary's tests are
# The targets tsan_tests and smoke_tests build every binary that holds tests of that label, so that
# a run of one label builds no more than it runs.
function(tamsa_gtest name)
  cmake_parse_arguments(ARG "NETNS;SERIAL" "TIMEOUT;TSAN_TESTS;SMOKE_TESTS" "SOURCES;LIBS;LABELS" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "[/-]" "_" expected "test_${folder}")
  if(NOT name STREQUAL expected AND NOT name MATCHES "^${expected}_[a-z0-9_]+$")
    message(FATAL_ERROR "the test binary ${name} of tests/${folder} is named ${expected}, or ${expected}_WHAT "
      "when it is not the folder's only one")
  endif()
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} test_support GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    TAMSA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TAMSA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  tamsa_test_code(${name})
  tamsa_test_headers(${name})
  set(properties TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(ARG_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  if(ARG_NETNS)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/netns-run)
  endif()
  # Parameterised tests are named by their name generators; NO_PRETTY_VALUES keeps the printed
  # parameter out of the CTest name.
  if(NOT ARG_TSAN_TESTS AND NOT ARG_SMOKE_TESTS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES ${properties})
  else()
    # The binary's tests in up to four groups by the labels named test by test: each group is
    # discovered with a filter of its own names (the last one: all but the named).
    string(REPLACE ":" ";" tsan "${ARG_TSAN_TESTS}")
    string(REPLACE ":" ";" smoke "${ARG_SMOKE_TESTS}")
    set(named ${tsan} ${smoke})
    set(groups)
    list(REMOVE_DUPLICATES named)
    foreach(test IN LISTS named)
      set(labels ${ARG_LABELS})
      if(test IN_LIST tsan)
        list(APPEND labels tsan)
      endif()
      if(test IN_LIST smoke)
        list(APPEND labels smoke)
      endif()
      string(REPLACE ";" "_" group "group_${labels}")
      list(APPEND ${group} ${test})
      list(APPEND groups ${group})
      set(${group}_labels "${labels}")
    endforeach()
    list(REMOVE_DUPLICATES groups)
    foreach(group IN LISTS groups)
      list(JOIN ${group} ":" filter)
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES TEST_FILTER "${filter}"
        PROPERTIES ${properties} LABELS "${${group}_labels}")
    endforeach()
    list(JOIN named ":" filter)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES TEST_FILTER "-${filter}"
      PROPERTIES ${properties})
  endif()
  foreach(label tsan smoke)
    string(TOUPPER ${label} upper)
    if(label IN_LIST ARG_LABELS OR ARG_${upper}_TESTS)
      if(NOT TARGET ${label}_tests)
        add_custom_target(${label}_tests)
      endif()
      add_dependencies(${label}_tests ${name})
    endif()
  endforeach()
endfunction()

# A Google Benchmark binary; benchmarks are run by scripts/bench, never by the test suite.
function(tamsa_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    TAMSA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TAMSA_BINARY_DIR="${PROJECT_BINARY_DIR}")
endfunction()

# Adds every folder below dir that has a CMakeLists.txt; those files never add folders themselves.
# EXCLUDE_FROM_ALL after dir leaves their targets out of the default one.
function(tamsa_add_subdirectories dir)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/${dir}
    ${PROJECT_SOURCE_DIR}/${dir}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(sub ${list_file} DIRECTORY)
    add_subdirectory(${PROJECT_SOURCE_DIR}/${dir}/${sub} ${PROJECT_BINARY_DIR}/${dir}/${sub} ${ARGN})
  endforeach()
endfunction()
