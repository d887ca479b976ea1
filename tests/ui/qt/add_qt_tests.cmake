# Run by ctest as it starts (see nepri_discover_qt_tests): adds one test per
# function the QTest program lists, so that a new test function runs without
# being named anywhere else. Given TEST_PROGRAM, PREFIX, LAUNCHER,
# ENVIRONMENT and TIMEOUT.
if(NOT EXISTS "${TEST_PROGRAM}")
  # Not built yet: a test that fails and says so.
  add_test(${PREFIX}.NOT_BUILT ${PREFIX}.NOT_BUILT)
  return()
endif()
# Listing needs no screen, whatever screen the tests run on.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${ENVIRONMENT} QT_QPA_PLATFORM=offscreen
                        "${TEST_PROGRAM}" -functions
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
string(REGEX MATCHALL "[A-Za-z_][A-Za-z_0-9]*\\(\\)" functions "${listing}")
if(NOT status EQUAL 0 OR NOT functions)
  message(FATAL_ERROR "${TEST_PROGRAM} -functions failed (${status}):\n${listing}${errors}")
endif()
foreach(function IN LISTS functions)
  string(REPLACE "()" "" function "${function}")
  add_test(${PREFIX}.${function} ${LAUNCHER} "${TEST_PROGRAM}" ${function})
  set_tests_properties(${PREFIX}.${function}
                       PROPERTIES ENVIRONMENT "${ENVIRONMENT}" TIMEOUT ${TIMEOUT})
endforeach()
