# fenzo_module(NAME DEPS... [EXCLUDE files...] [DIRS subfolders...]): a static
# library of every .cpp/.c in the calling folder and the listed subfolders (not
# other subfolders), reached through the repository root.
function(fenzo_module name)
  cmake_parse_arguments(M "" "" "DEPS;EXCLUDE;DIRS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(dir IN LISTS M_DIRS)
    file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND sources ${more})
  endforeach()
  foreach(ex IN LISTS M_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${M_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# fenzo_test(NAME LABEL module SOURCES... LIBS... [NEEDS_DISPLAY] [NO_LEAK_CHECK] [LONG]
#            [TIMEOUT seconds] [CASES case...])
# One GoogleTest executable; its cases are registered with CTest under the label.
# LONG: a test that drives a real program, one CTest entry for the executable,
# labelled "long" too, with its own time bound (TIMEOUT, default 180 s); with
# CASES, one entry per listed case (Suite.Case), so long cases run side by side.
function(fenzo_test name)
  cmake_parse_arguments(T "NEEDS_DISPLAY;NO_LEAK_CHECK;LONG" "LABEL;TIMEOUT" "SOURCES;LIBS;CASES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  # One value per property: a list would be split by gtest_discover_tests.
  set(leaks "ASAN_OPTIONS=reset:")
  if(T_NO_LEAK_CHECK)
    set(leaks "ASAN_OPTIONS=set:detect_leaks=0")
  endif()
  # Window tests share one X display: run them one at a time, so that input sent
  # with xdotool reaches the window it is meant for.
  set(lock "")
  if(T_NEEDS_DISPLAY)
    set(lock RESOURCE_LOCK x_display)
  endif()
  if(T_LONG)
    if(NOT T_TIMEOUT)
      set(T_TIMEOUT 180)
    endif()
    set(entries ${name})
    if(T_CASES)
      set(entries)
      foreach(case IN LISTS T_CASES)
        add_test(NAME ${case} COMMAND ${name} --gtest_filter=${case} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
        list(APPEND entries ${case})
      endforeach()
    else()
      add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    set_tests_properties(${entries} PROPERTIES ${lock} LABELS "${T_LABEL};long" TIMEOUT ${T_TIMEOUT}
                         ENVIRONMENT "FENZO_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/${T_LABEL}/data"
                         ENVIRONMENT_MODIFICATION "${leaks}")
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${lock} LABELS ${T_LABEL}
               ENVIRONMENT "FENZO_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/${T_LABEL}/data"
               ENVIRONMENT_MODIFICATION "${leaks}")
endfunction()

# fenzo_module_tests(LABEL LIBS...): one executable per test_*.cpp (and fuzz target per
# fuzz_*.cpp) of the calling folder, linked with LIBS: the module under test, which
# brings the ones below it, and nothing above it.
function(fenzo_module_tests label)
  cmake_parse_arguments(T "" "" "LIBS;DISPLAY;NO_LEAK;LONG" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  foreach(src IN LISTS tests)
    get_filename_component(stem ${src} NAME_WE)
    set(flags)
    if(stem IN_LIST T_DISPLAY)
      list(APPEND flags NEEDS_DISPLAY NO_LEAK_CHECK)
    elseif(stem IN_LIST T_NO_LEAK)
      list(APPEND flags NO_LEAK_CHECK)
    endif()
    if(stem IN_LIST T_LONG)
      list(APPEND flags LONG)
    endif()
    if(NOT FENZO_FUZZ)
      fenzo_test(${label}_${stem} LABEL ${label} SOURCES ${src} LIBS ${T_LIBS} ${flags})
    endif()
  endforeach()
  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_*.cpp)
  foreach(src IN LISTS fuzzers)
    get_filename_component(stem ${src} NAME_WE)
    fenzo_fuzz(${label}_${stem} LABEL ${label} SOURCE ${src} LIBS ${T_LIBS})
  endforeach()
endfunction()

# fenzo_fuzz(NAME LABEL module SOURCE file LIBS...): a fuzz target over bytes
# (LLVMFuzzerTestOneInput). With FENZO_FUZZ (clang) it is a libFuzzer program whose
# CTest entry runs a short smoke campaign from the seeds in corpus/<stem>; otherwise
# the same entry point replays every seed, so the normal test run checks them too.
add_custom_target(fuzz_all)
function(fenzo_fuzz name)
  cmake_parse_arguments(F "" "LABEL;SOURCE" "LIBS" ${ARGN})
  get_filename_component(stem ${F_SOURCE} NAME_WE)
  set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${stem})
  file(MAKE_DIRECTORY ${seeds})
  if(FENZO_FUZZ)
    add_executable(${name} ${F_SOURCE})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    add_dependencies(fuzz_all ${name})
    set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
    file(MAKE_DIRECTORY ${work})
    add_test(NAME ${name} COMMAND ${name} -max_total_time=${FENZO_FUZZ_SECONDS} -rss_limit_mb=2048
             -timeout=10 ${work} ${seeds})
    set_tests_properties(${name} PROPERTIES LABELS "${F_LABEL};fuzz" ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
  else()
    add_executable(${name} ${F_SOURCE} ${PROJECT_SOURCE_DIR}/tests/fuzz_replay.cpp)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    add_test(NAME ${name} COMMAND ${name} ${seeds})
    set_tests_properties(${name} PROPERTIES LABELS "${F_LABEL}")
  endif()
endfunction()
set(FENZO_FUZZ_SECONDS 10 CACHE STRING "Length of each fuzz smoke run")
