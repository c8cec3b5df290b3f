# The bit-level programs as users run them, their routines in-process, and the two
# linkable objects as delivered in build/lib.
toolkit_test(bitmask_tests SOURCES bitmask_test.cpp SANITIZED)
add_dependencies(bitmask_tests bitmask)

toolkit_test(shiftquot_tests SOURCES shiftquot_test.cpp LIBS shiftquot_div SANITIZED)
add_dependencies(shiftquot_tests shiftquot)

toolkit_test(xorexchange_tests SOURCES xorexchange_test.cpp SANITIZED)
add_dependencies(xorexchange_tests xorexchange_program xorexchange_delivered)

# shiftkinds_header.c includes shiftkinds.h as a C program would.
toolkit_test(shiftkinds_tests SOURCES shiftkinds_test.cpp shiftkinds_header.c
             LIBS shiftkinds SANITIZED)
add_dependencies(shiftkinds_tests shiftkinds_delivered)
