# The reporters, the checked wrappers, Signal and the signal-safe output, each driven by
# real failures and real signals in-process; paths that end the process are death tests.
toolkit_test(wrappers_tests
    SOURCES wrappers_test.cpp header_c_check.c header_iso_c_check.c
    LIBS sturdy Threads::Threads
    SANITIZED)
# Strict C with only the POSIX feature macro: the header must not lean on C++ or on
# glibc's extensions.
set_source_files_properties(header_c_check.c PROPERTIES
    COMPILE_OPTIONS "-std=c11;-pedantic-errors"
    COMPILE_DEFINITIONS _POSIX_C_SOURCE=200809L)
# Strict C with no feature macro at all, as a plain -std=c11 build of a user's program.
set_source_files_properties(header_iso_c_check.c PROPERTIES
    COMPILE_OPTIONS "-std=c11;-pedantic-errors")

toolkit_test(signals_tests
    SOURCES signals_test.cpp
    LIBS sturdy Threads::Threads
    SANITIZED)

# Reads the machine code of the signal-safe routines, so it stays out of the sanitizer
# run, whose instrumentation adds calls of its own.
toolkit_test(sio_code_tests
    SOURCES sio_code_test.cpp
    LIBS sturdy)
