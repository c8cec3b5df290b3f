# prodcheck: overflow tests that read the flags of the multiply instruction. The tests are
# an object library so that the program and its unit test link the very same code.
add_library(prodcheck_checks OBJECT prodcheck_flags.cpp prodcheck_asm.S)
target_include_directories(prodcheck_checks PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
# The inline assembly reads flags that the compiler's own multiply left behind: one
# optimisation level for every build type, and no sanitizer code in between.
target_compile_options(prodcheck_checks PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-O2>)
toolkit_exact_code(prodcheck_checks)
toolkit_program(prodcheck SOURCES prodcheck.cpp LIBS prodcheck_checks)

# ovfcompare: 8-bit and 32-bit overflow tests, shared by the program and its unit test.
add_library(ovfcompare_checks OBJECT ovfcompare_checks.cpp)
target_include_directories(ovfcompare_checks PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
toolkit_program(ovfcompare SOURCES ovfcompare.cpp LIBS ovfcompare_checks)
