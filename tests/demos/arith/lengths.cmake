# Unsigned and length pitfalls: the programs as a user runs them (clean under the
# sanitizers: lengthloop refuses the reads the flawed bound would make), the objects
# in-process.
foreach(program IN ITEMS lencompare lengthloop)
    toolkit_test(${program}_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/${program}_test.cpp SANITIZED)
    add_dependencies(${program}_tests ${program})
endforeach()

toolkit_test(vulnerabilities_tests
             SOURCES ${CMAKE_CURRENT_LIST_DIR}/vulnerabilities_test.cpp
                     ${CMAKE_CURRENT_LIST_DIR}/vulnerabilities_kbuf.cpp
                     ${CMAKE_CURRENT_LIST_DIR}/vulnerabilities_header.c
             LIBS vulnerabilities SANITIZED)
# The symbol test reads the delivered object.
add_dependencies(vulnerabilities_tests vulnerabilities_delivered)

# The tests supply the f2u that floatorder needs.
toolkit_test(floatorder_tests
             SOURCES ${CMAKE_CURRENT_LIST_DIR}/floatorder_test.cpp
                     ${CMAKE_CURRENT_LIST_DIR}/floatorder_header.c
             LIBS floatorder SANITIZED)
