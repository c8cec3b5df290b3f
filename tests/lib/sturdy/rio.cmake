# Robust I/O and connection helpers, tested over real pipes, files, socketpairs and
# loopback TCP. Both executables reach read, write, close, socket and listen through a
# link-time seam (rio_seam.cpp) that passes every call on until a test arms a fault.
set(rio_seam_calls read write close socket listen)
list(TRANSFORM rio_seam_calls PREPEND "-Wl,--wrap=" OUTPUT_VARIABLE rio_seam_wraps)

toolkit_test(rio_tests
    SOURCES rio_test.cpp rio_syscalls_test.cpp rio_seam.cpp rio_header.c
    LIBS sturdy Threads::Threads
    SANITIZED)
target_link_options(rio_tests PRIVATE ${rio_seam_wraps})

toolkit_test(connect_tests
    SOURCES connect_test.cpp rio_seam.cpp $<TARGET_OBJECTS:netsnippets>
    LIBS sturdy Threads::Threads
    SANITIZED)
target_link_options(connect_tests PRIVATE ${rio_seam_wraps})

# The fuzzer (TOOLKIT_FUZZ, a clang++ build): random data in random pieces, with
# interruptions, through line and block reads checked byte for byte. --wrap=read puts the
# target's seam under the readers' calls to read.
if(TOOLKIT_FUZZ)
    add_executable(rio_fuzz fuzz/rio_fuzz.cpp)
    set_target_properties(rio_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_compile_options(rio_fuzz PRIVATE -fsanitize=fuzzer,address,undefined
                           -fno-sanitize-recover=undefined)
    target_link_options(rio_fuzz PRIVATE -fsanitize=fuzzer,address,undefined -Wl,--wrap=read)
    target_link_libraries(rio_fuzz PRIVATE sturdy)
endif()
