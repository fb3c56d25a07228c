# busvane_add_tests(<dir> LIBS <libs...>)
# Every *_test.cpp in <dir> becomes one GoogleTest program; each test case is a
# ctest test of its own, so ctest -j runs them in parallel. Files named
# *_mt_test.cpp use threads and carry the label "threads" (run under TSan too).
#
# Every test program is listed, so that a build can make exactly what its
# tests run: the target busvane_tests builds every program the tests run,
# busvane_threaded_tests those of the label "threads" (see
# busvane_add_test_targets). A test that runs another program of the build
# names it with busvane_test_uses.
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
      set_property(GLOBAL APPEND PROPERTY BUSVANE_THREADED_TEST_PROGRAMS ${name})
    endif()
    set_property(GLOBAL APPEND PROPERTY BUSVANE_TEST_PROGRAMS ${name})
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${labels}" TIMEOUT 300)
  endforeach()
endfunction()

# busvane_test_uses(<targets...>): programs of the build that a test runs.
function(busvane_test_uses)
  set_property(GLOBAL APPEND PROPERTY BUSVANE_TEST_PROGRAMS ${ARGN})
endfunction()

# Called once, after every directory has added its tests.
function(busvane_add_test_targets)
  get_property(programs GLOBAL PROPERTY BUSVANE_TEST_PROGRAMS)
  get_property(threaded GLOBAL PROPERTY BUSVANE_THREADED_TEST_PROGRAMS)
  add_custom_target(busvane_tests)
  add_custom_target(busvane_threaded_tests)
  if(programs)
    add_dependencies(busvane_tests ${programs})
  endif()
  if(threaded)
    add_dependencies(busvane_threaded_tests ${threaded})
  endif()
endfunction()
