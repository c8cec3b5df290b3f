# Unsigned and length pitfalls.

toolkit_program(lencompare SOURCES ${CMAKE_CURRENT_LIST_DIR}/lencompare.cpp)
# Comparing an unsigned difference with zero is the trap the program shows.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/lencompare.cpp
                            PROPERTIES COMPILE_OPTIONS -Wno-type-limits)

toolkit_program(lengthloop SOURCES ${CMAKE_CURRENT_LIST_DIR}/lengthloop.cpp)

toolkit_object(vulnerabilities ${CMAKE_CURRENT_LIST_DIR}/vulnerabilities.cpp)
toolkit_object(floatorder ${CMAKE_CURRENT_LIST_DIR}/floatorder.cpp)
# Programs that link the objects find their headers here.
target_include_directories(vulnerabilities INTERFACE ${CMAKE_CURRENT_LIST_DIR})
target_include_directories(floatorder INTERFACE ${CMAKE_CURRENT_LIST_DIR})
