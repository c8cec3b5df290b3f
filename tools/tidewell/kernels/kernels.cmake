# The copy kernels, the CPU feature check and the parallel runtime of tidewell, built once
# for each build of the tool. Internal libraries: tidewell links them, nothing installs them.
# The kernel sources alone, also for the test build that records every access.
set(TIDEWELL_KERNEL_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/kernels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/kernels_sse2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/kernels_avx.cpp
    ${CMAKE_CURRENT_LIST_DIR}/kernels_avx512.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cpufeatures.cpp
    CACHE INTERNAL "")
set(TIDEWELL_RUNTIME_SOURCES ${TIDEWELL_KERNEL_SOURCES}
    ${CMAKE_CURRENT_LIST_DIR}/../runtime/parallel.cpp
    CACHE INTERNAL "")

# The wide kernels pick their instruction sets with target pragmas in their own files, so
# neither library needs more than its target's baseline flags.
add_library(tidewell_runtime_x86_64 STATIC ${TIDEWELL_RUNTIME_SOURCES})
target_include_directories(tidewell_runtime_x86_64 PUBLIC ${CMAKE_CURRENT_LIST_DIR}
                           ${CMAKE_CURRENT_LIST_DIR}/../runtime
                           PRIVATE ${PROJECT_SOURCE_DIR}/lib/common)

# i386 like the tool it serves.
add_library(tidewell_runtime_i386 STATIC ${TIDEWELL_RUNTIME_SOURCES})
target_include_directories(tidewell_runtime_i386 PUBLIC ${CMAKE_CURRENT_LIST_DIR}
                           ${CMAKE_CURRENT_LIST_DIR}/../runtime
                           PRIVATE ${PROJECT_SOURCE_DIR}/lib/common)
toolkit_i386(tidewell_runtime_i386)
