# The bandwidth tool: the analysis, the command line and the clock rate in-process.
toolkit_test(analysis_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/analysis_test.cpp
             LIBS tidewell_core UNIT)
toolkit_test(tidewell_options_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tidewell_options_test.cpp
             LIBS tidewell_core UNIT)
toolkit_test(repetition_header_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/repetition_header_test.cpp
             LIBS tidewell_core UNIT)
toolkit_test(tidewell_cpufreq_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tidewell_cpufreq_test.cpp
             LIBS tidewell_core UNIT)

# The C interface of the tool's headers, natively and for the i386 deliverable.
add_library(tidewell_headers_c OBJECT ${CMAKE_CURRENT_LIST_DIR}/tidewell_headers.c)
target_include_directories(tidewell_headers_c PRIVATE ${PROJECT_SOURCE_DIR}/code/mem)
add_library(tidewell_headers_c_i386 OBJECT ${CMAKE_CURRENT_LIST_DIR}/tidewell_headers.c)
target_include_directories(tidewell_headers_c_i386 PRIVATE ${PROJECT_SOURCE_DIR}/code/mem)
toolkit_i386(tidewell_headers_c_i386)

# The sweep in-process, in a parallel section of one process.
toolkit_test(memop_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/memop_test.cpp
             ${CMAKE_CURRENT_LIST_DIR}/memop_section.cpp LIBS tidewell_core UNIT)

# Both builds of the tool run as a user runs them.
toolkit_test(tidewell_program_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tidewell_program_test.cpp)
add_dependencies(tidewell_program_tests tidewell tidewell_x86_64)
