# Read by CTest once the tests of process_tests are discovered (their names are in
# process_tests_TESTS). The fault matrix is labelled faultmatrix beside process, so that
# `ctest -L faultmatrix` runs it alone. The two runs that wait for the program's real start
# hold-off, about 30 seconds each, carry their cost: a run without the timings of earlier runs
# (a fresh clone) then starts them first instead of waiting for them at the end.
foreach(test IN LISTS process_tests_TESTS)
    if(test MATCHES "^[^/]+/FaultMatrix\\.")
        set_tests_properties(${test} PROPERTIES LABELS "process;faultmatrix")
    endif()
endforeach()
foreach(test ProcessTest.UnattendedRunRetrievesTheMailAndEndsByItself
        ProcessTest.SigtermAfterACheckWasAttemptedStoresTheSettingsAndEndsWithStatusZero)
    list(FIND process_tests_TESTS ${test} found)
    if(found GREATER_EQUAL 0)
        set_tests_properties(${test} PROPERTIES COST 30)
    endif()
endforeach()
