# prodcheck: overflow tests that read the flags of the multiply instruction. The tests are
# its routines, so that the program and its unit test link the very same code.
toolkit_program(prodcheck SOURCES prodcheck.cpp ROUTINES prodcheck_flags.cpp prodcheck_asm.S)
# The inline assembly reads flags that the compiler's own multiply left behind: one
# optimisation level for every build type, and no sanitizer code in between.
target_compile_options(prodcheck_routines PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-O2>)
toolkit_exact_code(prodcheck_routines)

# ovfcompare: 8-bit and 32-bit overflow tests, shared by the program and its unit test.
toolkit_program(ovfcompare SOURCES ovfcompare.cpp ROUTINES ovfcompare_checks.cpp)
