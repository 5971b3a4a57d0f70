# Run by `cmake --install` (and by cpack): the browsers' manifests of the host, their path
# filled with the host as installed under the prefix chosen now. Firefox's go below the
# prefix (lib/mozilla/...), Chromium's and Chrome's below its etc/, which for the prefix /usr
# is /etc itself, as a package has them.
#   MANIFESTS  the folder of the templates   WORK  a folder for the filled ones
set(RAKUDA_NATIVE_HOST_PATH "${CMAKE_INSTALL_PREFIX}/bin/rakuda-native-host")
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(etc /etc)
else()
    set(etc "${CMAKE_INSTALL_PREFIX}/etc")
endif()
configure_file(${MANIFESTS}/firefox.json.in ${WORK}/firefox/jp.kaze.rakuda.json @ONLY)
configure_file(${MANIFESTS}/chromium.json.in ${WORK}/chromium/jp.kaze.rakuda.json @ONLY)
file(INSTALL ${WORK}/firefox/jp.kaze.rakuda.json
     DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/mozilla/native-messaging-hosts")
foreach(folder chromium/native-messaging-hosts opt/chrome/native-messaging-hosts)
    file(INSTALL ${WORK}/chromium/jp.kaze.rakuda.json DESTINATION "${etc}/${folder}")
endforeach()
