# cmake -P pack.cmake: lays out and packs the extension for each browser.
# SOURCE_DIR, OUT_DIR, ICONS (list), VERSION (file names), MANIFEST_VERSION (browsers want
# numbers without leading zeros), DATE (the packages' file times, so that a rebuild of the
# same release gives the same bytes).
file(READ ${SOURCE_DIR}/manifest.json common)
string(JSON common SET "${common}" version "\"${MANIFEST_VERSION}\"")
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.js ${SOURCE_DIR}/*.html
     ${SOURCE_DIR}/_locales/*.json)

foreach(target chromium firefox)
    set(dir ${OUT_DIR}/${target})
    file(REMOVE_RECURSE ${dir})
    foreach(file IN LISTS files)
        get_filename_component(sub ${file} DIRECTORY)
        file(COPY ${SOURCE_DIR}/${file} DESTINATION ${dir}/${sub})
    endforeach()
    file(COPY ${ICONS} DESTINATION ${dir}/icons)

    set(manifest "${common}")
    file(READ ${SOURCE_DIR}/targets/${target}.json own)
    string(JSON count LENGTH "${own}")
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        string(JSON member MEMBER "${own}" ${i})
        string(JSON value GET "${own}" ${member})
        string(JSON type TYPE "${own}" ${member})
        if(type STREQUAL "STRING")
            set(value "\"${value}\"")
        endif()
        string(JSON manifest SET "${manifest}" ${member} "${value}")
    endforeach()
    file(WRITE ${dir}/manifest.json "${manifest}\n")
endforeach()

set(targets chromium firefox)
set(suffixes zip xpi)
foreach(target suffix IN ZIP_LISTS targets suffixes)
    file(GLOB_RECURSE packed RELATIVE ${OUT_DIR}/${target} ${OUT_DIR}/${target}/*)
    list(SORT packed)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT_DIR}/rakuda-${VERSION}.${suffix} --format=zip
                --mtime=${DATE} -- ${packed}
        WORKING_DIRECTORY ${OUT_DIR}/${target} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
