# Literal, width and addition programs; unsigned and length pitfalls.

show "How a literal's type decides its sign (first build: C90 reads the decimal 64-bit minimum as unsigned)" literalwidth
show "The same with the decimal 64-bit minimum read under C99 rules: only dpos64 changes" literalwidth2
show "The same literals on i386 under C90: 2147483649 - 1 is unsigned, so its negation stays positive" negliteral
show "Unsigned addition wraps modulo 2^32; the carry tests agree with 64-bit references" sumwrap 1 4294967295
show "Measuring int and calling it the word size: a 64-bit machine reported as 32-bit" ptrwidth
show "Comparing lengths by the sign of an unsigned difference: abc comes out longer than abcdef" lencompare abc abcdef
show "Summing with the bound length - 1 in unsigned arithmetic: fine for 3 elements" lengthloop 3
show "...but for 0 the bound wraps to 4294967295 and the loop would run off the array" lengthloop 0
disasm "strshorter: an unsigned difference is never below zero, so no length is even computed" lencompare strshorter
