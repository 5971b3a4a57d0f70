# Debian's hardening flags (dpkg-buildflags with every hardening feature: stack protector,
# _FORTIFY_SOURCE, format checks, RELRO with BIND_NOW) for the programs the .deb and the
# release package ship. Only the hardening flags are taken: the build type keeps choosing
# optimisation and debug information, and source paths stay as they are.
option(RAKUDA_HARDEN "Build with Debian's hardening flags (dpkg-buildflags)" ON)
# Whether this build carries the flags (the package test checks them only then).
set(RAKUDA_HARDENED OFF)
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT RAKUDA_HARDEN OR NOT DPKG_BUILDFLAGS OR RAKUDA_SANITIZE OR RAKUDA_TSAN OR RAKUDA_FUZZ)
    return()
endif()

function(rakuda_buildflags area out)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${DPKG_BUILDFLAGS} --get ${area}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(g|O.*|ffile-prefix-map=.*|Wdate-time)$")
    set(${out} ${flags} PARENT_SCOPE)
endfunction()

rakuda_buildflags(CPPFLAGS cpp_flags)
rakuda_buildflags(CXXFLAGS cxx_flags)
rakuda_buildflags(LDFLAGS ld_flags)
# _FORTIFY_SOURCE needs an optimised build; a debug build keeps the other flags.
list(TRANSFORM cpp_flags REPLACE "^(-D_FORTIFY_SOURCE=.*)$" "$<$<NOT:$<CONFIG:Debug>>:\\1>")
add_compile_options(${cpp_flags} ${cxx_flags})
add_link_options(${ld_flags})
set(RAKUDA_HARDENED ON)
