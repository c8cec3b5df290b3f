# tidewell: the driver, the measurement sweep and the analysis. The deliverable is i386;
# the native build measures on hosts whose kernel runs no 32-bit code (emulated timing
# means nothing). Everything but main also goes into a library for the in-process tests.
set(TIDEWELL_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/analysis.cpp
    ${CMAKE_CURRENT_LIST_DIR}/chartfiles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cpufreq.cpp
    ${CMAKE_CURRENT_LIST_DIR}/globals.cpp
    ${CMAKE_CURRENT_LIST_DIR}/memop.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nominal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/options.cpp
    ${CMAKE_CURRENT_LIST_DIR}/repetition_header.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sweep.cpp)

add_library(tidewell_core STATIC ${TIDEWELL_SOURCES})
target_include_directories(tidewell_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tidewell_core PUBLIC tidewell_runtime_x86_64 m)

toolkit_program(tidewell_x86_64 OUTPUT_NAME tidewell SUBDIR x86_64
                SOURCES ${CMAKE_CURRENT_LIST_DIR}/tidewell_main.cpp LIBS tidewell_core)

toolkit_program(tidewell SOURCES ${CMAKE_CURRENT_LIST_DIR}/tidewell_main.cpp ${TIDEWELL_SOURCES}
                LIBS tidewell_runtime_i386 m)
toolkit_i386(tidewell)
