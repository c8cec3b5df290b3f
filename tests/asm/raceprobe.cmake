# Runs both builds of raceprobe as a user does. Not UNIT: the unsynchronised counter is a
# deliberate data race, and the programs carry no sanitizer.
toolkit_test(raceprobe_tests SOURCES raceprobe_test.cpp)
add_dependencies(raceprobe_tests raceprobe raceprobe_x86_64)
