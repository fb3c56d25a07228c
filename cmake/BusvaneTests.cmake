# busvane_add_tests(<dir> LIBS <libs...>)
# Every *_test.cpp in <dir> becomes one GoogleTest program; each test case is a
# ctest test of its own, so ctest -j runs them in parallel. Files named
# *_mt_test.cpp use threads and carry the label "threads" (run under TSan too).
function(busvane_add_tests dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS "${dir}/*_test.cpp")
  foreach(src IN LISTS test_sources)
    get_filename_component(name "${src}" NAME_WE)
    add_executable(${name} "${src}")
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
    set(labels unit)
    if(name MATCHES "_mt_test$")
      set(labels threads)
    endif()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${labels}" TIMEOUT 300)
  endforeach()
endfunction()
