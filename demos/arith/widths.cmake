# Literal, width and addition programs.

# The two builds of literalwidth differ only in the C dialect of the unit that holds the
# plain decimal minimum 64-bit value; that dialect decides the literal's type.
foreach(build IN ITEMS literalwidth literalwidth2)
    set(dmin64 ${build}_dmin64)
    add_library(${dmin64} OBJECT literalwidth_dmin64.c)
    # The compiler's remark on that literal ("so large that it is unsigned") has no switch.
    target_compile_options(${dmin64} PRIVATE -w)
    toolkit_program(${build} SOURCES literalwidth.c
                    $<TARGET_OBJECTS:${dmin64}>)
endforeach()
# C90 types 9223372036854775808 as unsigned long: the first build's dpos64 is 1.
set_target_properties(literalwidth_dmin64 PROPERTIES C_STANDARD 90)
# C99 and later give it no unsigned type: the second build's dpos64 is 0.
set_target_properties(literalwidth2_dmin64 PROPERTIES C_STANDARD 11)
# The constant expressions that wrap or do not fit an int are what the program prints.
set_source_files_properties(literalwidth.c
                            PROPERTIES COMPILE_OPTIONS -Wno-overflow)

toolkit_program(negliteral SOURCES negliteral.c)
toolkit_i386(negliteral)
# C90's rule for unsuffixed decimal literals that do not fit a 32-bit long is the subject.
set_target_properties(negliteral PROPERTIES C_STANDARD 90)
# Those literals draw "unsigned only in ISO C90" remarks, which have no switch of their own.
target_compile_options(negliteral PRIVATE -w)

toolkit_program(sumwrap SOURCES sumwrap.cpp)
toolkit_program(ptrwidth SOURCES ptrwidth.cpp)
