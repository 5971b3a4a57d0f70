# The layers' include check on a small project of its own: two core folders and their ui
# folders below a third core. Each case writes one include line into one folder and
# configures the project: a forbidden include must fail with the check's message naming the
# folder it reached, an allowed one must configure.
# cmake -DRAKUDA_CMAKE_DIR=... -DWORK_DIR=... -DGENERATOR=... -P include_check_test.cmake
cmake_minimum_required(VERSION 3.25)

set(project_dir ${WORK_DIR}/project)
set(build_dir ${WORK_DIR}/build)

# Folder of the probe file | its one line | "pass", or what the check must name.
set(cases
    "low|#include \"base/a.h\"|pass"
    "low|#include \"high/a.h\"|high"
    "low|#include <high/a.h>|high"
    "low|#  include \"high/a.h\"|high"
    "low|\t#include \"high/a.h\"|high"
    "low|#include \"low/ui/a.h\"|low/ui"
    "low|#include <base/ui/a.h>|base/ui"
    "low|#include \"low/ui.h\"|pass"
    "low|#include <sys/stat.h>|pass"
    "low|#include <QString>|Qt"
    "low|# include \"QString\"|Qt"
    "low/ui|#include <QString>|pass"
    "low/ui|#include \"low/a.h\"|pass"
    "low/ui|#include <base/ui/a.h>|pass"
    "low/ui|#include \"high/a.h\"|high"
    "low/ui|#include <high/a.h>|high"
    "low/ui|  #  include \"high/a.h\"|high"
    "base/ui|#include \"low/ui/a.h\"|low/ui"
    "base/ui|#include \"low/a.h\"|low")

# The folders and what each may include.
set(folders base base/ui low low/ui high)
set(declaration_base "rakuda_core_library(probe_base)")
set(declaration_base/ui "rakuda_ui_folder(probe_ui USES base)")
set(declaration_low "rakuda_core_library(probe_low USES base)")
set(declaration_low/ui "rakuda_ui_folder(probe_ui USES base base/ui low)")
set(declaration_high "rakuda_core_library(probe_high USES base low)")

function(write_project folder line)
    file(REMOVE_RECURSE ${project_dir} ${build_dir})
    set(top "cmake_minimum_required(VERSION 3.25)\nproject(probe LANGUAGES NONE)\n")
    string(APPEND top "include(${RAKUDA_CMAKE_DIR}/RakudaCore.cmake)\n")
    foreach(f IN LISTS folders)
        file(WRITE ${project_dir}/${f}/CMakeLists.txt "${declaration_${f}}\n")
        string(APPEND top "add_subdirectory(${f})\n")
    endforeach()
    file(WRITE ${project_dir}/CMakeLists.txt "${top}")
    file(WRITE ${project_dir}/${folder}/probe.h "#pragma once\n${line}\n")
endfunction()

set(wrong "")
foreach(c IN LISTS cases)
    string(REPLACE "|" ";" fields "${c}")
    list(GET fields 0 folder)
    list(GET fields 1 line)
    list(GET fields 2 expected)
    write_project(${folder} "${line}")
    execute_process(COMMAND ${CMAKE_COMMAND} -G ${GENERATOR} -S ${project_dir} -B ${build_dir}
                    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
    if(expected STREQUAL "pass")
        if(NOT result EQUAL 0)
            string(APPEND wrong "${folder}: '${line}' failed the configure step:\n${errors}\n")
        endif()
        continue()
    endif()
    if(expected STREQUAL "Qt")
        set(message "the core must not include Qt")
    else()
        set(message "${folder}/ may not include ${expected}/")
    endif()
    # CMake wraps its error text to the terminal's width.
    string(REGEX REPLACE "[ \t\r\n]+" " " flat "${errors}")
    string(FIND "${flat}" "${message}" found)
    if(result EQUAL 0 OR found EQUAL -1)
        string(APPEND wrong "${folder}: '${line}' should fail with \"${message}\":\n${errors}\n")
    endif()
endforeach()

if(wrong)
    message(FATAL_ERROR "${wrong}")
endif()
