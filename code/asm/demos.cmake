# The machine-level demonstrations. Their machine code is the subject, so each target
# states its optimisation level itself (the build type's must not change it) and stays out
# of the sanitizers.

# gcdforms without optimisation: every parameter and local must live in the frame.
toolkit_program(gcdforms SOURCES gcdforms.cpp gcdforms_main.cpp)
target_compile_options(gcdforms PRIVATE -O0)
toolkit_exact_code(gcdforms)

# demo_calls(TARGET): a procedure example, optimised, with each routine kept whole and
# each call a real call. Without -fno-inline the compiler folds the small routines into
# their callers and unrolls the recursion into itself; without -fno-optimize-sibling-calls
# a last call becomes a jump and the recursion a loop. Either would leave no calls to read.
function(demo_calls target)
    target_compile_options(${target} PRIVATE -O2 -fno-inline -fno-optimize-sibling-calls)
    toolkit_exact_code(${target})
endfunction()

toolkit_program(selfcall SOURCES selfcall.cpp selfcall_main.cpp)
demo_calls(selfcall)
toolkit_program(leaftop SOURCES leaftop.cpp)
demo_calls(leaftop)
toolkit_program(firstlast SOURCES firstlast.cpp)
demo_calls(firstlast)
# Two units and no link-time optimisation: multstore can reach mult2 only by an outside
# call, across which dest must be kept in a callee-saved register.
toolkit_program(prodsave SOURCES prodsave.cpp prodsave_multstore.cpp)
demo_calls(prodsave)
set_target_properties(prodsave PROPERTIES INTERPROCEDURAL_OPTIMIZATION OFF)
toolkit_program(greeting SOURCES greeting.cpp)
demo_calls(greeting)

# heapgrid without optimisation: nothing in it should be folded away or reordered.
toolkit_program(heapgrid SOURCES heapgrid.cpp)
target_compile_options(heapgrid PRIVATE -O0)

# bareprog optimised, and its frame addressed from the stack pointer in every preset (the
# sanitizer preset asks for frame pointers everywhere); main really calls proca.
toolkit_program(bareprog SOURCES bareprog.cpp)
target_compile_options(bareprog PRIVATE -O2 -fomit-frame-pointer -fno-inline)
# proca reads its locals before writing them on purpose: their frame slots are what it shows.
target_compile_options(bareprog PRIVATE -Wno-uninitialized)
toolkit_exact_code(bareprog)

# stackspot for x86-64 and for i386, where main first aligns its stack pointer itself.
toolkit_program(stackspot SOURCES stackspot.cpp)
target_compile_options(stackspot PRIVATE -O2)
toolkit_exact_code(stackspot)
toolkit_program(stackspot_i386 OUTPUT_NAME stackspot SUBDIR i386 SOURCES stackspot.cpp)
target_compile_options(stackspot_i386 PRIVATE -O2)
toolkit_i386(stackspot_i386)

# jumpshape optimised, but without copying the loop's test to its top (-fno-tree-ch): the
# loop keeps its test at the bottom and is entered by a jump to it. That copy is also what
# lets the compiler replace this loop by its final value, leaving no loop at all. Without
# -fno-inline main folds loop(-2) into a constant and never runs the loop.
toolkit_program(jumpshape SOURCES jumpshape.cpp)
target_compile_options(jumpshape PRIVATE -O2 -fno-tree-ch -fno-inline)
toolkit_exact_code(jumpshape)

# gcdforms for x86-64 macOS: a Mach-O executable built with clang and lld's Mach-O linker
# against the stand-in of the system library in platform/macos, since this machine has no
# macOS headers or libraries. It runs only on macOS; the tests read it back instead.
# GCDFORMS_QUIET leaves out the trace of the first form, as the macOS build does.
find_program(TOOLKIT_MACOS_CXX NAMES clang++ clang++-14)
find_program(TOOLKIT_LD64 NAMES ld64.lld ld64.lld-14 HINTS /usr/lib/llvm-14/bin)
if(NOT TOOLKIT_MACOS_CXX OR NOT TOOLKIT_LD64)
    message(STATUS "Skipping the macOS gcdforms: it needs clang++ and ld64.lld")
else()
    set(macos_dir ${PROJECT_SOURCE_DIR}/platform/macos)
    set(macos_flags -target x86_64-apple-macos11 -std=c++20 -O0 -Wall -Wextra
        -nostdinc -nostdinc++ -isystem ${macos_dir}/include -DGCDFORMS_QUIET)
    if(TOOLKIT_WERROR)
        list(APPEND macos_flags -Werror)
    endif()
    set(macos_objects "")
    foreach(source gcdforms.cpp gcdforms_main.cpp)
        set(object ${CMAKE_CURRENT_BINARY_DIR}/macos-${source}.o)
        add_custom_command(OUTPUT ${object}
            COMMAND ${TOOLKIT_MACOS_CXX} ${macos_flags}
                    -c ${CMAKE_CURRENT_SOURCE_DIR}/${source} -o ${object}
            DEPENDS ${source} gcdforms.h ${macos_dir}/include/stdio.h
                    ${macos_dir}/include/stdlib.h
            COMMENT "Compiling ${source} for x86-64 macOS"
            VERBATIM)
        list(APPEND macos_objects ${object})
    endforeach()
    set(macos_gcdforms ${TOOLKIT_BIN_DIR}/macos/gcdforms)
    add_custom_command(OUTPUT ${macos_gcdforms}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${TOOLKIT_BIN_DIR}/macos
        COMMAND ${TOOLKIT_LD64} -arch x86_64 -platform_version macos 11.0 11.0
                -o ${macos_gcdforms} ${macos_objects} ${macos_dir}/libSystem.tbd
        DEPENDS ${macos_objects} ${macos_dir}/libSystem.tbd
        COMMENT "Linking the macOS gcdforms"
        VERBATIM)
    add_custom_target(gcdforms_macos ALL DEPENDS ${macos_gcdforms})
    install(PROGRAMS ${macos_gcdforms} DESTINATION ${CMAKE_INSTALL_BINDIR}/macos)
endif()
