# The layers' include rules, checked when the build is configured, so that every arrow points
# down the layers. A file may include its own folder and the folders its CMakeLists.txt names,
# nothing else of the project. An include names the folder of its first path part, or of its
# first two when the second is ui ("engine/ui/x.h" is engine/ui, not engine), in quotes or
# angle brackets, indented or not; a header of the system (<sys/stat.h>) names none.

# rakuda_check_includes(FOLDER FILES file... [USES folder...] [QT_FREE])
function(rakuda_check_includes own)
    cmake_parse_arguments(ARG "QT_FREE" "" "FILES;USES" ${ARGN})
    set(include "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(file IN LISTS ARG_FILES)
        if(ARG_QT_FREE)
            file(STRINGS ${file} qt_includes REGEX "${include}Q")
            if(qt_includes)
                message(FATAL_ERROR "${file}: the core must not include Qt (${qt_includes})")
            endif()
        endif()
        file(STRINGS ${file} path_includes REGEX "${include}[a-z_]+/")
        foreach(line IN LISTS path_includes)
            string(REGEX REPLACE "${include}([a-z_]+)/.*" "\\1" top "${line}")
            if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${top})
                continue()
            endif()
            string(REGEX REPLACE "${include}([a-z_]+(/ui)?)/.*" "\\1" folder "${line}")
            if(NOT folder STREQUAL own AND NOT folder IN_LIST ARG_USES)
                message(FATAL_ERROR "${file}: ${own}/ may not include ${folder}/ (${line})")
            endif()
        endforeach()
    endforeach()
endfunction()

# rakuda_core_library(NAME [USES folder...] [DEPS lib...])
# A Qt-free core library made of every .cpp of the calling folder (not its ui/ subfolder).
# The core must stay usable from the CLI and tests without Qt, so a Qt include fails the
# configure step, as does an include of a folder other than its own and those named by USES.
function(rakuda_core_library name)
    cmake_parse_arguments(ARG "" "" "USES;DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    file(RELATIVE_PATH own ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    rakuda_check_includes(${own} FILES ${sources} ${headers} USES ${ARG_USES} QT_FREE)
    if(sources)
        add_library(${name} STATIC ${sources} ${headers})
        set(scope PUBLIC)
    else()
        add_library(${name} INTERFACE ${headers})
        set(scope INTERFACE)
    endif()
    target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} ${scope} ${ARG_DEPS})
endfunction()

# rakuda_ui_folder(LIBRARY [USES folder...])
# The Qt files (.cpp, .h) of the calling ui/ folder, for the library LIBRARY: an include of a
# folder other than its own and those named by USES fails the configure step. The files are
# added to the global property LIBRARY_SOURCES, which the library reads where it is made
# (rakuda_ui, in app/ui, gathers the windows of app/ui, engine/ui, extract/ui, reserve/ui
# and dialup/ui).
function(rakuda_ui_folder library)
    cmake_parse_arguments(ARG "" "" "USES" ${ARGN})
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    file(RELATIVE_PATH own ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    rakuda_check_includes(${own} FILES ${files} USES ${ARG_USES})
    set_property(GLOBAL APPEND PROPERTY ${library}_SOURCES ${files})
endfunction()
