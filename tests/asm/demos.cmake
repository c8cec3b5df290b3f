# Tests of the machine-level demonstrations: each program's output, and the machine-code
# facts read back from the built binaries.
set(demos_dir ${PROJECT_SOURCE_DIR}/code/asm)

# demo_test(PROGRAM [SOURCES src...] [PROGRAMS target...]): PROGRAM_tests from
# PROGRAM_test.cpp and any sources it calls directly, built after PROGRAM and the other
# targets it runs or reads.
function(demo_test program)
    cmake_parse_arguments(D "" "" "SOURCES;PROGRAMS" ${ARGN})
    toolkit_test(${program}_tests SOURCES ${program}_test.cpp ${D_SOURCES} UNIT)
    target_include_directories(${program}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${demos_dir})
    add_dependencies(${program}_tests ${program} ${D_PROGRAMS})
endfunction()

# gcdforms as the macOS build behaves (no trace), but built for Linux so that it can run.
add_executable(gcdforms_quiet ${demos_dir}/gcdforms.cpp ${demos_dir}/gcdforms_main.cpp)
target_compile_definitions(gcdforms_quiet PRIVATE GCDFORMS_QUIET)
target_compile_options(gcdforms_quiet PRIVATE -O0)
set_target_properties(gcdforms_quiet PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

# The forms are also called directly, compiled into the test with its sanitizers.
set(macos_programs "")
if(TARGET gcdforms_macos)
    set(macos_programs gcdforms_macos)
endif()
demo_test(gcdforms SOURCES ${demos_dir}/gcdforms.cpp PROGRAMS gcdforms_quiet ${macos_programs})
target_compile_definitions(gcdforms_tests PRIVATE
    GCDFORMS_QUIET_PROGRAM="$<TARGET_FILE:gcdforms_quiet>"
    GCDFORMS_MACOS_BUILT=$<BOOL:${macos_programs}>)

demo_test(selfcall SOURCES ${demos_dir}/selfcall.cpp)
demo_test(leaftop)
demo_test(firstlast)
demo_test(prodsave)
demo_test(greeting)
demo_test(heapgrid)
demo_test(bareprog)
demo_test(stackspot PROGRAMS stackspot_i386)
demo_test(jumpshape)
