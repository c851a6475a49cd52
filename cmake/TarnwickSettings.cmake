# One INTERFACE target that carries the project's warnings and Qt defines; every
# library, the executable and the tests link it.
add_library(tw_settings INTERFACE)
target_compile_options(tw_settings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual)
if(TW_WARNINGS_AS_ERRORS)
    target_compile_options(tw_settings INTERFACE -Werror)
endif()
target_compile_definitions(tw_settings INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING QT_USE_QSTRINGBUILDER)
target_include_directories(tw_settings INTERFACE ${CMAKE_SOURCE_DIR})

# Sources of a library are the .cpp files of its folder, so that adding a module is
# adding its two files. Files named in EXCLUDE belong to another target.
function(tw_glob_sources out dir)
    cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    foreach(ex IN LISTS ARG_EXCLUDE)
        list(FILTER found EXCLUDE REGEX "${ex}")
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()
