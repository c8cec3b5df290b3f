# Unsigned and length pitfalls.

toolkit_program(lencompare SOURCES lencompare.cpp)
# Comparing an unsigned difference with zero is the trap the program shows.
set_source_files_properties(lencompare.cpp
                            PROPERTIES COMPILE_OPTIONS -Wno-type-limits)

toolkit_program(lengthloop SOURCES lengthloop.cpp)

toolkit_object(vulnerabilities vulnerabilities.cpp)
toolkit_object(floatorder floatorder.cpp)
# Programs that link the objects find their headers here.
target_include_directories(vulnerabilities INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
target_include_directories(floatorder INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
