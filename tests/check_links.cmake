# The program must start without OpenCV's video I/O and image codecs, which bring in some two
# hundred libraries; only the device module may need them. Both lists are resolved the way the
# dynamic loader would, dependencies of dependencies included.
#   cmake -DPROGRAM=<executable> -DMODULE=<device module> -P check_links.cmake
file(GET_RUNTIME_DEPENDENCIES EXECUTABLES "${PROGRAM}" RESOLVED_DEPENDENCIES_VAR program_libs)
file(GET_RUNTIME_DEPENDENCIES MODULES "${MODULE}" RESOLVED_DEPENDENCIES_VAR module_libs)
list(LENGTH program_libs n_program)
list(LENGTH module_libs n_module)
message(STATUS "program: ${n_program} libraries; device module: ${n_module}")

set(heavy "opencv_videoio|opencv_imgcodecs|gdal")
set(found "")
foreach(lib IN LISTS program_libs)
    if(lib MATCHES "${heavy}")
        list(APPEND found "${lib}")
    endif()
endforeach()
if(found)
    message(FATAL_ERROR "the program loads at start: ${found}")
endif()
# The same pattern must match what the module loads, or this check could never fail.
set(module_heavy FALSE)
foreach(lib IN LISTS module_libs)
    if(lib MATCHES "opencv_videoio")
        set(module_heavy TRUE)
    endif()
endforeach()
if(NOT module_heavy)
    message(FATAL_ERROR "the device module does not load OpenCV's video I/O: ${module_libs}")
endif()
