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
