# Literal, width and addition programs, run as a user runs them. They are clean under the
# sanitizers: their wrapping arithmetic is folded while compiling (negliteral, i386, carries
# none).
foreach(program IN ITEMS literalwidth negliteral sumwrap ptrwidth)
    toolkit_test(${program}_tests SOURCES ${program}_test.cpp SANITIZED)
    add_dependencies(${program}_tests ${program})
endforeach()
add_dependencies(literalwidth_tests literalwidth2)
