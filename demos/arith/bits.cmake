toolkit_program(bitmask SOURCES bitmask.cpp)

# The division routines: the unit test links the same code.
toolkit_program(shiftquot SOURCES shiftquot.cpp ROUTINES shiftquot_div.cpp)

# A linkable object with its own main: linked alone, by any C or C++ compiler, it is the
# program. No sanitizer runtime in it, in any build, so that this stays true.
toolkit_object(xorexchange xorexchange.cpp)
toolkit_exact_code(xorexchange)
target_link_libraries(xorexchange PRIVATE common_headers)
toolkit_program(xorexchange_program OUTPUT_NAME xorexchange
                SOURCES $<TARGET_OBJECTS:xorexchange>)
set_target_properties(xorexchange_program PROPERTIES LINKER_LANGUAGE CXX)

# Tests read the shift instructions of srl and sra back out of the object.
toolkit_object(shiftkinds shiftkinds.cpp)
target_include_directories(shiftkinds PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
toolkit_exact_code(shiftkinds)
