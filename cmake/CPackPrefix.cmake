# Read by cpack: the Debian packages install under /usr, and their library folder, pkg-config
# and CMake files were placed when the build was configured, for that build's prefix.
if(NOT CPACK_TOOLKIT_INSTALL_PREFIX STREQUAL CPACK_PACKAGING_INSTALL_PREFIX)
    message(FATAL_ERROR "This build installs under ${CPACK_TOOLKIT_INSTALL_PREFIX}; the "
        "packages need one configured for ${CPACK_PACKAGING_INSTALL_PREFIX}: "
        "cmake --preset package && cmake --build --preset package")
endif()
