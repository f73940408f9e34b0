# Run by CPack once the Debian package is built (CPACK_POST_BUILD_SCRIPTS). CPack's DEB
# generator gives a package that ships a shared object under /usr/lib maintainer scripts that
# run ldconfig. The package's only one is the device module in /usr/lib/orlavo, which the
# program opens by its path and the dynamic linker never looks in: the scripts have nothing to
# do, so the package is made again without them. A script that does more is kept.
cmake_policy(VERSION 3.25)

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    if(NOT deb MATCHES "\\.deb$")
        continue()
    endif()
    set(tree "${CPACK_TOPLEVEL_DIRECTORY}/without-ldconfig")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    set(changed FALSE)
    foreach(script postinst postrm)
        set(path "${tree}/DEBIAN/${script}")
        if(NOT EXISTS "${path}")
            continue()
        endif()
        file(STRINGS "${path}" lines)
        list(FILTER lines EXCLUDE REGEX
             "^(#!/bin/sh|[ \t]*|set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|[ \t]*ldconfig|fi)$")
        if(lines STREQUAL "")
            file(REMOVE "${path}")
            set(changed TRUE)
        endif()
    endforeach()
    if(changed)
        execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${deb}"
                        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    endif()
    file(REMOVE_RECURSE "${tree}")
endforeach()
