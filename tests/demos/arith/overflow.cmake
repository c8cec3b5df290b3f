# The overflow tests in-process against exact products, and both programs as users run them.
toolkit_program_test(prodcheck SANITIZED)
toolkit_program_test(ovfcompare SANITIZED)
