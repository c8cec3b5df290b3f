# The bit-level programs as users run them, their routines in-process, and the two
# linkable objects as delivered in build/lib.
toolkit_program_test(bitmask SANITIZED)
toolkit_program_test(shiftquot SANITIZED)

# The reversing routines are also called in-process, compiled into the test with its
# sanitizers (the delivered object carries none); their main is renamed so that the test's
# own main is the one that runs.
add_library(xorexchange_checked OBJECT ${PROJECT_SOURCE_DIR}/demos/arith/xorexchange.cpp)
target_compile_definitions(xorexchange_checked PRIVATE main=xorexchange_main)
target_link_libraries(xorexchange_checked PRIVATE common_headers)
toolkit_test(xorexchange_tests SOURCES xorexchange_test.cpp LIBS xorexchange_checked SANITIZED)
add_dependencies(xorexchange_tests xorexchange_program xorexchange_delivered)

# shiftkinds_header.c includes shiftkinds.h as a C program would.
toolkit_test(shiftkinds_tests SOURCES shiftkinds_test.cpp shiftkinds_header.c
             LIBS shiftkinds SANITIZED)
add_dependencies(shiftkinds_tests shiftkinds_delivered)
