# CMake package files, so that an installed tree is found with find_package(groundwork).
include(CMakePackageConfigHelpers)
set(TOOLKIT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/groundwork)
install(EXPORT groundworkTargets NAMESPACE groundwork:: DESTINATION ${TOOLKIT_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/groundworkConfig.cmake.in
    ${CMAKE_BINARY_DIR}/groundworkConfig.cmake INSTALL_DESTINATION ${TOOLKIT_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/groundworkConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/groundworkConfig.cmake
              ${CMAKE_BINARY_DIR}/groundworkConfigVersion.cmake
        DESTINATION ${TOOLKIT_CMAKE_DIR})

# The Debian package: `cpack -G DEB` in a build directory packs what `cmake --install`
# installs, under /usr. dpkg-shlibdeps would trip over the i386 and Mach-O programs, so
# the run-time needs are written here; scripts/check.d/package.sh compares them with what
# the x86-64 programs link.
set(CPACK_PACKAGE_NAME groundwork)
set(CPACK_PACKAGE_CONTACT "groundwork developers <groundwork@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "programs and libraries for studying how programs behave on x86-64 Linux")
set(CPACK_PACKAGE_DESCRIPTION
    "Cycle timing and memory-bandwidth measuring programs, checked system-call wrappers, and\n\
small demonstrations of integers, floats, calls, frames and loops in machine code. The\n\
static libraries come with headers, pkg-config files and CMake package files.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The x86-64 programs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 11)")
# tideplot draws with gnuplot; the i386 programs need the 32-bit run-time libraries, and on
# kernels that refuse 32-bit code the emulator.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gnuplot-nox | gnuplot, libc6-i386, lib32gcc-s1, lib32stdc++6, qemu-user")
# Linking the libraries into one's own programs.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gcc | c-compiler, pkg-config, cmake")
include(CPack)
