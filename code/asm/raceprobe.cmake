find_package(Threads REQUIRED)

# An i386 program: int, pointers and the seconds of the time record are all 32 bits wide.
toolkit_program(raceprobe SOURCES raceprobe.cpp LIBS Threads::Threads)
toolkit_i386(raceprobe)

# The same program for x86-64, to measure the race and its repairs on hosts that run no
# 32-bit code. Tests read bad_incr and lock_incr back out of it, and its deliberate race
# must stay out of every sanitizer run.
toolkit_program(raceprobe_x86_64 OUTPUT_NAME raceprobe SUBDIR x86_64
                SOURCES raceprobe.cpp LIBS Threads::Threads)
toolkit_exact_code(raceprobe_x86_64)
