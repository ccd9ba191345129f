# A fuzz target of tests/fuzz/<name>: one source defining LLVMFuzzerTestOneInput.
#
# With clang and "fuzzer-no-link" among the sanitizers (the build scripts/fuzz makes), it becomes
# the libFuzzer binary fuzz_<name>. In every other build it becomes a replay binary of the same
# name, registered as a test that runs the target once over each input of tests/corpus/<name>.
function(tamsa_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  string(REPLACE "-" "_" binary "fuzz_${name}")
  set(corpus ${PROJECT_SOURCE_DIR}/tests/corpus/${name})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND TAMSA_SANITIZE MATCHES "fuzzer-no-link")
    add_executable(${binary} ${ARG_SOURCES})
    target_link_libraries(${binary} PRIVATE ${ARG_LIBS})
    target_link_options(${binary} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${binary} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/fuzz/ReplayMain.cpp)
    target_link_libraries(${binary} PRIVATE ${ARG_LIBS})
    add_test(NAME fuzz_corpus.${name} COMMAND ${binary} ${corpus})
    set_tests_properties(fuzz_corpus.${name} PROPERTIES TIMEOUT 120)
  endif()
endfunction()
