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

# A GoogleTest binary registered test by test with CTest, linked with what tests share
# (tests/support). It is named after its folder: tests/platform/kernel/text holds
# test_platform_kernel_text, and a second binary of a folder adds what it tests (test_hardening_rows).
#   NETNS   each test runs in a private network namespace with lo up (tools/netns-run)
#   SERIAL  the tests do not run alongside others (timing-sensitive)
#   LABELS  "tsan" marks tests that the ThreadSanitizer build runs
#   TSAN_TESTS  a GoogleTest filter ("Suite.Name:Suite.Other") of the tests labelled "tsan", when
#           only some of the binary's tests are
function(tamsa_gtest name)
  cmake_parse_arguments(ARG "NETNS;SERIAL" "TIMEOUT;TSAN_TESTS" "SOURCES;LIBS;LABELS" ${ARGN})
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
  if(ARG_TSAN_TESTS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES TEST_FILTER "${ARG_TSAN_TESTS}"
      PROPERTIES ${properties} LABELS "${ARG_LABELS};tsan")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES TEST_FILTER "-${ARG_TSAN_TESTS}"
      PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES ${properties})
  endif()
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
function(tamsa_add_subdirectories dir)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/${dir}
    ${PROJECT_SOURCE_DIR}/${dir}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(sub ${list_file} DIRECTORY)
    add_subdirectory(${PROJECT_SOURCE_DIR}/${dir}/${sub} ${PROJECT_BINARY_DIR}/${dir}/${sub})
  endforeach()
endfunction()
