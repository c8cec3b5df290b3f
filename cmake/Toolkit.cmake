# Helpers shared by every CMakeLists of the project. Each keeps one build rule in one place.

# toolkit_library(NAME SOURCES src... [HEADERS hdr...] [LIBS dep...])
# A static library build/lib/libNAME.a with its public headers in include/groundwork/,
# installed with CMake package files (groundwork::NAME) and a pkg-config module
# groundwork-NAME, all in the development package.
function(toolkit_library name)
    cmake_parse_arguments(L "" "" "SOURCES;HEADERS;LIBS" ${ARGN})
    add_library(${name} STATIC ${L_SOURCES})
    # The interface is C and a C program links it with the C compiler, which brings no C++
    # runtime: no exceptions (so no personality routine or unwinding calls in the objects)
    # and no run-time type information. The install test checks every archive with nm.
    target_compile_options(${name} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
    target_include_directories(${name} PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include/groundwork>
        $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/groundwork>)
    if(L_LIBS)
        target_link_libraries(${name} PUBLIC ${L_LIBS})
    endif()
    install(TARGETS ${name} EXPORT groundworkTargets
            ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
    if(L_HEADERS)
        install(FILES ${L_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/groundwork
                COMPONENT development)
    endif()
    # The libraries are static only, so what they need goes into Requires and Libs, not
    # the .private fields: a plain `pkg-config --cflags --libs groundwork-NAME` must be
    # enough to link. The module carries the project's name: `clock` or `linefit` alone
    # could belong to any other project on the same system.
    set(TOOLKIT_PC_LIBRARY ${name})
    set(TOOLKIT_PC_MODULE groundwork-${name})
    set(TOOLKIT_PC_REQUIRES "")
    set(TOOLKIT_PC_LIBS_NEEDED "")
    foreach(dep IN LISTS L_LIBS)
        if(dep STREQUAL "Threads::Threads")
            string(APPEND TOOLKIT_PC_LIBS_NEEDED " -pthread")
        elseif(dep STREQUAL "m")
            string(APPEND TOOLKIT_PC_LIBS_NEEDED " -lm")
        elseif(TARGET ${dep})
            string(APPEND TOOLKIT_PC_REQUIRES " groundwork-${dep}")
        else()
            message(FATAL_ERROR "toolkit_library(${name}): no pkg-config form for ${dep}")
        endif()
    endforeach()
    set(pc ${CMAKE_BINARY_DIR}/pkgconfig/${TOOLKIT_PC_MODULE}.pc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/library.pc.in ${pc} @ONLY)
    install(FILES ${pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endfunction()

# toolkit_program(TARGET [COMMAND] [OUTPUT_NAME name] [SUBDIR dir] SOURCES src...
#                 [ROUTINES src...] [LIBS dep...])
# A program at build/bin/[SUBDIR/]OUTPUT_NAME. ROUTINES are the sources whose code its tests
# call in-process: they become the object library TARGET_routines, linked into the program,
# which a test links to run the very same code (its folder is on the library's include path
# for their header). Build settings for the routines alone go on TARGET_routines.
# Installed, a COMMAND is a tool people run by name: it goes on PATH (DIR/bin), must be a
# native build and needs a manual page docs/man/OUTPUT_NAME.1.scd. Every other program is a
# demonstration or a second build and goes to the package's own folder,
# DIR/libexec/groundwork, the i386 builds in its i386/ (the build tree's layout stays as it
# is: only the installed names differ).
set(TOOLKIT_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/groundwork)
function(toolkit_program target)
    cmake_parse_arguments(P "COMMAND" "OUTPUT_NAME;SUBDIR" "SOURCES;ROUTINES;LIBS" ${ARGN})
    add_executable(${target} ${P_SOURCES})
    # Every program starts from a sane state whatever its parent left (descriptors 0-2 open,
    # SIGCHLD at its default, SIGXFSZ ignored: lib/common/sane_start.h), and its output is
    # its product: at exit each one checks that standard output was written and closed, and
    # fails when it was not (lib/common/stdout_check.h).
    target_link_libraries(${target} PRIVATE program_start)
    set_property(GLOBAL APPEND PROPERTY TOOLKIT_PROGRAMS ${target})
    if(P_ROUTINES)
        add_library(${target}_routines OBJECT ${P_ROUTINES})
        target_include_directories(${target}_routines PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${target} PRIVATE ${target}_routines)
    endif()
    if(P_OUTPUT_NAME)
        set_target_properties(${target} PROPERTIES OUTPUT_NAME ${P_OUTPUT_NAME})
    endif()
    if(P_SUBDIR)
        set_target_properties(${target} PROPERTIES
            RUNTIME_OUTPUT_DIRECTORY ${TOOLKIT_BIN_DIR}/${P_SUBDIR})
    endif()
    if(P_LIBS)
        target_link_libraries(${target} PRIVATE ${P_LIBS})
    endif()
    set_target_properties(${target} PROPERTIES TOOLKIT_COMMAND ${P_COMMAND})
    if(P_COMMAND)
        install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
                COMPONENT programs)
    else()
        # toolkit_i386 marks its targets after this call, so the folder is decided at
        # generation time.
        set(i386 $<BOOL:$<TARGET_PROPERTY:${target},TOOLKIT_I386>>)
        install(TARGETS ${target} RUNTIME
                DESTINATION ${TOOLKIT_INSTALL_PROGRAM_DIR}$<${i386}:/i386>
                COMPONENT programs)
    endif()
endfunction()

# toolkit_i386(TARGET): build the target for 32-bit x86. The sanitizers stay out: their
# 32-bit runtime is not what these programs study, and the emulator that runs i386 code on
# hosts whose kernel refuses it cannot host them.
function(toolkit_i386 target)
    get_target_property(command ${target} TOOLKIT_COMMAND)
    if(command)
        message(FATAL_ERROR "${target}: a command on PATH is a native build, not an i386 one")
    endif()
    set_target_properties(${target} PROPERTIES TOOLKIT_I386 ON)
    target_compile_options(${target} PRIVATE -m32)
    target_link_options(${target} PRIVATE -m32)
    if(TOOLKIT_SANITIZE)
        target_compile_options(${target} PRIVATE -fno-sanitize=all)
        target_link_options(${target} PRIVATE -fno-sanitize=all)
    endif()
endfunction()

# toolkit_exact_code(TARGET [OWN_CODE]): the target's machine code is the subject (tests
# disassemble it), so the sanitizers must not instrument it in the sanitizer preset either.
# OWN_CODE keeps only the target's own code free of them: it still links their run-time,
# which the instrumented libraries it links need.
function(toolkit_exact_code target)
    cmake_parse_arguments(E "OWN_CODE" "" "" ${ARGN})
    if(TOOLKIT_SANITIZE)
        target_compile_options(${target} PRIVATE -fno-sanitize=all)
        if(NOT E_OWN_CODE)
            target_link_options(${target} PRIVATE -fno-sanitize=all)
        endif()
    endif()
endfunction()

# toolkit_object(NAME SOURCE): a linkable object delivered as build/lib/NAME.o.
function(toolkit_object name source)
    add_library(${name} OBJECT ${source})
    set(out ${TOOLKIT_LIB_DIR}/${name}.o)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_OBJECTS:${name}> ${out}
        DEPENDS $<TARGET_OBJECTS:${name}>
        COMMENT "Delivering ${name}.o")
    add_custom_target(${name}_delivered ALL DEPENDS ${out})
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
endfunction()

# toolkit_test(NAME SOURCES src... [LIBS dep...] [SANITIZED])
# A GoogleTest executable registered with CTest. SANITIZED labels its tests `sanitized`: they
# are clean under AddressSanitizer and UndefinedBehaviorSanitizer, so the sanitizer preset
# runs them too (in-process tests and whole-program tests alike). A test that reads a
# program's machine code stays sanitized: toolkit_exact_code keeps that program free of
# instrumentation. Leave it out for tests that run a deliberate data race or read the code
# of a target the sanitizers instrument.
# Each test's CTest name starts with the test's folder under tests/ and the executable's
# name (lib/sturdy/rio_tests.RioLines.Name), so `ctest -R NAME` finds the tests of a
# program by its name, and those of a library by its name or its folder's.
function(toolkit_test name)
    cmake_parse_arguments(T "SANITIZED" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    set_target_properties(${name} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${name} PRIVATE test_support GTest::gtest GTest::gmock
                          GTest::gtest_main ${T_LIBS})
    # Tests name only the options they set: {.input = "..."} leaves the rest at defaults.
    target_compile_options(${name} PRIVATE -Wno-missing-field-initializers)
    set(label "")
    if(T_SANITIZED)
        set(label PROPERTIES LABELS sanitized)
    endif()
    # Parameterised tests name their cases with a name generator; NO_PRETTY_VALUES keeps
    # the printed parameter out of the CTest name, which would otherwise carry it after
    # the case's name (as bytes, for a struct without PrintTo).
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
                         TEST_PREFIX ${folder}/${name}. ${label})
endfunction()

# toolkit_program_test(PROGRAM [SOURCES src...] [LIBS dep...] [PROGRAMS target...]
#                      [SANITIZED])
# PROGRAM_tests from PROGRAM_test.cpp and SOURCES: built after PROGRAM and the other
# PROGRAMS it runs or reads (their build/bin files must be current), with PROGRAM's folder on
# its include path and PROGRAM_routines linked when the program has them.
function(toolkit_program_test program)
    cmake_parse_arguments(T "SANITIZED" "" "SOURCES;LIBS;PROGRAMS" ${ARGN})
    set(name ${program}_tests)
    set(libs ${T_LIBS})
    if(TARGET ${program}_routines)
        list(APPEND libs ${program}_routines)
    endif()
    set(sanitized "")
    if(T_SANITIZED)
        set(sanitized SANITIZED)
    endif()
    toolkit_test(${name} SOURCES ${program}_test.cpp ${T_SOURCES} LIBS ${libs} ${sanitized})
    get_target_property(program_dir ${program} SOURCE_DIR)
    target_include_directories(${name} PRIVATE ${program_dir})
    add_dependencies(${name} ${program} ${T_PROGRAMS})
endfunction()
