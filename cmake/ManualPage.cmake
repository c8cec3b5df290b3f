# Puts the paths of an installed tree into a manual page that scdoc rendered with the
# placeholders @TOOLKIT_PAGE_INCLUDEDIR@ (the headers), @TOOLKIT_PAGE_LINKDIR@ (the static
# libraries and linkable objects) and @TOOLKIT_PAGE_LIBEXECDIR@ (the package's own folder),
# and compresses it as Debian installs pages (-9, and -n: no name or time stamp inside).
#
# The build runs it (cmake -P) for build/man, with the prefix the build was configured for;
# the install step includes it with the prefix really installed to (`cmake --install
# --prefix DIR`, cpack's /usr), so that an installed page names where its files are.
#
#   TOOLKIT_PAGE_TEMPLATE    the page as scdoc rendered it, placeholders and all
#   TOOLKIT_PAGE_PREFIX      the install prefix
#   TOOLKIT_PAGE_INCLUDE, TOOLKIT_PAGE_LINK, TOOLKIT_PAGE_LIBEXEC
#                            the install directories, relative to the prefix or absolute,
#                            as install(DESTINATION) takes them
#   TOOLKIT_PAGE_OUTPUT      the page to write: OUTPUT.gz
#   TOOLKIT_PAGE_KEEP_PLAIN  also keep OUTPUT uncompressed (for `man -l` in the build tree)
foreach(var TEMPLATE PREFIX INCLUDE LINK LIBEXEC OUTPUT)
    if(NOT DEFINED TOOLKIT_PAGE_${var})
        message(FATAL_ERROR "ManualPage.cmake: TOOLKIT_PAGE_${var} is not set")
    endif()
endforeach()

# `cmake --install --prefix` passes a relative prefix on as it was given, to be taken from
# the working directory, as the rest of the install takes it.
get_filename_component(TOOLKIT_PAGE_PREFIX "${TOOLKIT_PAGE_PREFIX}" ABSOLUTE)
get_filename_component(TOOLKIT_PAGE_OUTPUT "${TOOLKIT_PAGE_OUTPUT}" ABSOLUTE)
file(READ "${TOOLKIT_PAGE_TEMPLATE}" page)
set(placeholders INCLUDEDIR LINKDIR LIBEXECDIR)
set(dirs INCLUDE LINK LIBEXEC)
foreach(placeholder dir IN ZIP_LISTS placeholders dirs)
    cmake_path(ABSOLUTE_PATH TOOLKIT_PAGE_${dir} BASE_DIRECTORY "${TOOLKIT_PAGE_PREFIX}"
               NORMALIZE OUTPUT_VARIABLE path)
    string(REGEX REPLACE "(.)/$" "\\1" path "${path}")
    # A backslash is roff's escape; the rest of a path is plain text in the middle of a line.
    string(REPLACE "\\" "\\e" path "${path}")
    string(REPLACE "@TOOLKIT_PAGE_${placeholder}@" "${path}" page "${page}")
endforeach()
if(page MATCHES "@TOOLKIT_PAGE_[A-Z]*@")
    message(FATAL_ERROR "${TOOLKIT_PAGE_TEMPLATE}: unknown placeholder ${CMAKE_MATCH_0}")
endif()

cmake_path(GET TOOLKIT_PAGE_OUTPUT PARENT_PATH dir)
file(MAKE_DIRECTORY "${dir}")
file(WRITE "${TOOLKIT_PAGE_OUTPUT}" "${page}")
if(TOOLKIT_PAGE_KEEP_PLAIN)
    set(keep -k)
else()
    set(keep "")
endif()
execute_process(COMMAND gzip -9nf ${keep} "${TOOLKIT_PAGE_OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${TOOLKIT_PAGE_OUTPUT}: ${status}")
endif()
file(CHMOD "${TOOLKIT_PAGE_OUTPUT}.gz"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
