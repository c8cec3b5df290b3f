# Literal, width and addition programs, run as a user runs them. They are clean under the
# sanitizers: their wrapping arithmetic is folded while compiling (negliteral, i386, carries
# none).
toolkit_program_test(literalwidth PROGRAMS literalwidth2 SANITIZED)
foreach(program IN ITEMS negliteral sumwrap ptrwidth)
    toolkit_program_test(${program} SANITIZED)
endforeach()
