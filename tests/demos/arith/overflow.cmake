# The overflow tests in-process against exact products, and both programs as users run them.
toolkit_test(prodcheck_tests SOURCES prodcheck_test.cpp LIBS prodcheck_checks SANITIZED)
add_dependencies(prodcheck_tests prodcheck)

toolkit_test(ovfcompare_tests SOURCES ovfcompare_test.cpp LIBS ovfcompare_checks SANITIZED)
add_dependencies(ovfcompare_tests ovfcompare)
