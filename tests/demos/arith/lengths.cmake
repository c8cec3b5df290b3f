# Unsigned and length pitfalls: the programs as a user runs them (clean under the
# sanitizers: lengthloop refuses the reads the flawed bound would make), the objects
# in-process.
foreach(program IN ITEMS lencompare lengthloop)
    toolkit_program_test(${program} SANITIZED)
endforeach()

toolkit_test(vulnerabilities_tests
             SOURCES vulnerabilities_test.cpp
                     vulnerabilities_kbuf.cpp
                     vulnerabilities_header.c
             LIBS vulnerabilities SANITIZED)
# The symbol test reads the delivered object.
add_dependencies(vulnerabilities_tests vulnerabilities_delivered)

# The tests supply the f2u that floatorder needs.
toolkit_test(floatorder_tests
             SOURCES floatorder_test.cpp
                     floatorder_header.c
             LIBS floatorder SANITIZED)
