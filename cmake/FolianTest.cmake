# folian_test(NAME SOURCES file... [LIBS lib...] [OWN_MAIN] [SERIAL] [TIMEOUT seconds])
# One GoogleTest executable of the project: built with the project's warnings, linked
# with GoogleTest and GoogleMock (and their main() unless OWN_MAIN), each test found
# when the tests run (so a cross build needs Wine only then). SERIAL runs its tests one
# at a time, for those that drive windows.
#
# Cross-built for Windows, a program whose tests drive no window is one test that runs
# them all in one process under Wine: each process Wine starts costs about 50 ms, and
# now and then (about once in a few thousand starts, measured) Wine ends a program at
# once, before its main, with no word; the fewer starts, the rarer that is. Those that
# drive windows keep a process a test, so that a stuck dialog fails only its own.
function(folian_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "OWN_MAIN;SERIAL" "TIMEOUT" "SOURCES;LIBS")
  add_executable(${name} ${arg_SOURCES})
  if(arg_OWN_MAIN)
    target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gmock_main)
  endif()
  folian_warnings(${name})
  if(CMAKE_CROSSCOMPILING AND WIN32 AND NOT arg_SERIAL)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
    return()
  endif()
  set(properties "")
  if(arg_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  if(arg_TIMEOUT)
    list(APPEND properties TIMEOUT ${arg_TIMEOUT})
  endif()
  if(properties)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
