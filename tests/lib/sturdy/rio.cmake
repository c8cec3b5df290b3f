# Robust I/O and connection helpers, tested over real pipes, files, socketpairs and
# loopback TCP. Both executables reach read, write, close, socket and listen through a
# link-time seam (rio_seam.cpp) that passes every call on until a test arms a fault.
set(rio_seam_calls read write close socket listen)
list(TRANSFORM rio_seam_calls PREPEND "-Wl,--wrap=" OUTPUT_VARIABLE rio_seam_wraps)

toolkit_test(rio_tests
    SOURCES rio_test.cpp rio_syscalls_test.cpp rio_seam.cpp rio_header.c
    LIBS sturdy Threads::Threads
    UNIT)
target_link_options(rio_tests PRIVATE ${rio_seam_wraps})

toolkit_test(connect_tests
    SOURCES connect_test.cpp rio_seam.cpp $<TARGET_OBJECTS:netsnippets>
    LIBS sturdy Threads::Threads
    UNIT)
target_link_options(connect_tests PRIVATE ${rio_seam_wraps})
