# Shared helpers for the folder CMakeLists files.

# Adds every listed folder below the current one that has a CMakeLists.txt of its own.
function(dravik_add_existing_subdirs)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# dravik_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [TIMEOUT <s>]
#             [RESOURCE_LOCK <name>])
# One GoogleTest executable, registered with CTest test by test. The label "unit" marks tests
# that need no desktop service; "sanitize" marks a service test whose faults only a sanitizer
# shows. The sanitizer build runs only those two kinds. One label per test: the discovery passes
# the properties on as a flat list.
function(dravik_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(DRAVIK_UNIT_ONLY AND NOT "unit" IN_LIST T_LABELS AND NOT "sanitize" IN_LIST T_LABELS)
    return()
  endif()
  # Tests that share one desktop resource (the display's windows and key grabs) run one at a time.
  set(_lock "")
  if(T_RESOURCE_LOCK)
    set(_lock RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT} ${_lock}
    ENVIRONMENT GGML_NO_BACKTRACE=1)
endfunction()

# dravik_fuzz(NAME <name> SOURCES <files...> [SRC <paths below src/...>] [LIBS <targets...>])
# One libFuzzer executable. The code under test is compiled in from src/ (SRC) rather than linked
# from its library, so the fuzzer's coverage instrumentation sees it.
function(dravik_fuzz)
  cmake_parse_arguments(F "" "NAME" "SOURCES;SRC;LIBS" ${ARGN})
  list(TRANSFORM F_SRC PREPEND ${PROJECT_SOURCE_DIR}/src/)
  add_executable(${F_NAME} ${F_SOURCES} ${F_SRC})
  target_include_directories(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  if(F_LIBS)
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  endif()
endfunction()
