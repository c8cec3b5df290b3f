# The copy kernels and the CPU feature check, in the native build, the i386 build (through
# a checker program, since GoogleTest is not built for i386) and a build that records every
# access the kernels make.
toolkit_test(kernels_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/kernels_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/kernels_cases.cpp
            ${CMAKE_CURRENT_LIST_DIR}/kernels_c_headers.c
    LIBS tidewell_runtime_x86_64
    SANITIZED)

add_executable(kernels_i386_checker
    ${CMAKE_CURRENT_LIST_DIR}/kernels_i386_checker.cpp
    ${CMAKE_CURRENT_LIST_DIR}/kernels_cases.cpp
    ${CMAKE_CURRENT_LIST_DIR}/kernels_c_headers.c)
set_target_properties(kernels_i386_checker PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(kernels_i386_checker PRIVATE tidewell_runtime_i386)
toolkit_i386(kernels_i386_checker)
add_dependencies(kernels_tests kernels_i386_checker)
target_compile_definitions(kernels_tests PRIVATE
    KERNELS_I386_CHECKER="$<TARGET_FILE:kernels_i386_checker>")

# KERNEL_TRACE turns the kernels' access hooks into calls that the test records.
add_library(tidewell_kernels_traced STATIC ${TIDEWELL_KERNEL_SOURCES})
target_include_directories(tidewell_kernels_traced PUBLIC ${PROJECT_SOURCE_DIR}/tools/tidewell/kernels)
target_compile_definitions(tidewell_kernels_traced PUBLIC KERNEL_TRACE)
toolkit_test(kernels_order_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/kernels_order_test.cpp
    LIBS tidewell_kernels_traced
    SANITIZED)
