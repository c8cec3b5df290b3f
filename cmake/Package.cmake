# CMake package files, so that an installed tree is found with find_package(groundwork).
include(CMakePackageConfigHelpers)
set(TOOLKIT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/groundwork)
install(EXPORT groundworkTargets NAMESPACE groundwork:: DESTINATION ${TOOLKIT_CMAKE_DIR}
        COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/groundworkConfig.cmake.in
    ${CMAKE_BINARY_DIR}/groundworkConfig.cmake INSTALL_DESTINATION ${TOOLKIT_CMAKE_DIR}
    PATH_VARS TOOLKIT_INSTALL_LINK_DIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/groundworkConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/groundworkConfig.cmake
              ${CMAKE_BINARY_DIR}/groundworkConfigVersion.cmake
        DESTINATION ${TOOLKIT_CMAKE_DIR} COMPONENT development)

# Two Debian packages, as Debian splits a library: `groundwork`, the programs with their
# manual pages, and `groundwork-dev`, what one links into one's own programs (headers,
# static libraries, linkable objects, pkg-config and CMake files, section 3 pages).
# `cpack -G DEB` in a build directory configured for the prefix /usr (the `package` preset)
# packs what `cmake --install` installs there, the libraries in the multiarch folder.
set(toolkit_packages groundwork groundwork-dev)
set(toolkit_components programs development)

# Each package carries the copyright statement and the changelog in its own /usr/share/doc
# folder; the changelog compressed as Debian has it (-n: no name or time stamp inside).
set(debian_dir ${PROJECT_SOURCE_DIR}/cmake/debian)
file(STRINGS ${debian_dir}/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^groundwork \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "cmake/debian/changelog has no entry for ${PROJECT_VERSION} on top")
endif()
set(changelog_gz ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debian
    COMMAND sh -c "exec gzip -9nc < \"$0\" > \"$1\"" ${debian_dir}/changelog ${changelog_gz}
    DEPENDS ${debian_dir}/changelog
    COMMENT "Compressing the changelog"
    VERBATIM)
add_custom_target(changelog ALL DEPENDS ${changelog_gz})
# lintian's verdicts that stand, each with its reason, travel in the package, so that
# anyone who runs lintian on it sees the same verdict as the package check.
foreach(package component IN ZIP_LISTS toolkit_packages toolkit_components)
    install(FILES ${debian_dir}/copyright ${changelog_gz}
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
    set(overrides ${debian_dir}/${package}.lintian-overrides)
    if(EXISTS ${overrides})
        install(FILES ${overrides} RENAME ${package}
                DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
                COMPONENT ${component})
    endif()
endforeach()

set(CPACK_PACKAGE_NAME groundwork)
set(CPACK_PACKAGE_CONTACT "groundwork developers <developers@groundwork.example.org>")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
# The packages' paths are those of the configured prefix (GNUInstallDirs picks the multiarch
# library folder for /usr only): cpack refuses a build configured for another.
set(CPACK_TOOLKIT_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackPrefix.cmake)
set(CPACK_COMPONENTS_ALL ${toolkit_components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Only what goes into the packages is stripped; the build tree keeps its debug information.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME groundwork)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "measure cycles, memory bandwidth and races on x86-64 Linux
The commands tidewell (memory bandwidth over working sets and strides),
tideplot (its charts), branchcost, mhzwatch, raceprobe and machinefacts
measure how programs really behave. Small demonstrations of integers,
floats, calls, frames and loops, read in their output and machine code,
and the i386 and macOS builds are in /usr/libexec/groundwork.")
# What the x86-64 programs link. dpkg-shlibdeps would trip over the i386 and Mach-O
# programs, so the needs are written here; scripts/check.d/package.sh compares them with
# what dpkg-shlibdeps finds in the native programs of the package.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS
    "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 11)")
# tideplot draws with gnuplot; only the i386 builds need the 32-bit run-time libraries.
# The emulator serves only kernels that refuse 32-bit code, and is large: suggested.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS
    "gnuplot-nox | gnuplot, libc6-i386, lib32gcc-s1, lib32stdc++6")
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SUGGESTS "qemu-user")
# CPack writes no Multi-Arch field of its own: it follows the section, one field per line.
# The commands serve a system of any architecture (foreign); the development files of two
# architectures can be installed side by side (same), the shared ones being identical.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION "devel\nMulti-Arch: foreign")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME groundwork-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION "libdevel\nMulti-Arch: same")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "static libraries for cycle timing and checked system calls
Static libraries with a plain C interface: cycle timing (clock, bestofk,
linefit, elemcost) and checked system-call wrappers with robust I/O
(sturdy), with their headers, pkg-config modules (groundwork-NAME), CMake
package files (groundwork::NAME) and manual pages.")
# The headers include the C library's; nothing else is needed to build against them.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libc6-dev | libc-dev")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SUGGESTS "pkg-config, cmake")
include(CPack)
