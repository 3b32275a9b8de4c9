# `cmake --install <build> --prefix <prefix>` lays out the tool's
# installation folder, <prefix>/lib/orvex-config-tool (the names are
# platform/plat_install_names.h's), as the tool's installer would:
#   orvex-config-tool, uninstall          the tool and its uninstaller
#   server/                               the local web server with its start
#                                         script and pages
#   H5/webframehost                       the browser host
#   licenses/                             the licence texts of what it ships
#   orvex-config-tool.png                 the icon the menu entry names
# and then writes what an installation leaves in the system (the uninstall
# entry, the desktop entry, and with ORVEX_INSTALL_AUTOSTART=1 in the
# environment the autostart entry) with orvex-install-entries.
set(_dest ${ORVEX_INSTALL_PREFIX_FOLDER})
set(_server ${_dest}/${ORVEX_INSTALL_SERVER_FOLDER})
install(TARGETS orvex-config-tool uninstall RUNTIME DESTINATION ${_dest})
install(FILES ${CMAKE_SOURCE_DIR}/shell/resources/start/${ORVEX_INSTALL_ICON_FILE} DESTINATION ${_dest})
install(TARGETS orvex-local-server RUNTIME DESTINATION ${_server})
install(PROGRAMS ${CMAKE_SOURCE_DIR}/standins/server/start.sh DESTINATION ${_server})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/standins/webapp/ DESTINATION ${_server}/webapp
  FILES_MATCHING PATTERN "*.html" PATTERN "*.js" PATTERN "*.css")
install(TARGETS webframehost RUNTIME DESTINATION ${_dest}/${ORVEX_INSTALL_HOST_FOLDER})

# The licence texts of the libraries and fonts the tool links or ships, as
# the system's packages give them, and a page that lists them: made in the
# build's installation folder (the tool opens them from beside itself) and
# installed from there.
set(_licences
  "Qt 5|libqt5core5a" "Qt WebEngine|libqt5webengine5" "Qt WebSockets|libqt5websockets5"
  "OpenSSL|libssl3" "SQLite|libsqlite3-0" "cJSON|libcjson1" "XCB|libxcb1"
  "Manrope font|fonts-manrope" "Thai fonts|fonts-thai-tlwg" "Noto CJK fonts|fonts-noto-cjk"
  "DejaVu fonts|fonts-dejavu-core")
set(_licence_dir ${ORVEX_TOOL_DIR}/${ORVEX_INSTALL_LICENSES_FOLDER})
file(MAKE_DIRECTORY ${_licence_dir})
set(_index "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Open Source Licenses</title></head>\n<body><h1>Open Source Licenses</h1>\n<ul>\n")
foreach(_entry ${_licences})
  string(REPLACE "|" ";" _pair "${_entry}")
  list(GET _pair 0 _title)
  list(GET _pair 1 _package)
  set(_text /usr/share/doc/${_package}/copyright)
  if(EXISTS ${_text})
    configure_file(${_text} ${_licence_dir}/${_package}.txt COPYONLY)
    string(APPEND _index "<li><a href=\"${_package}.txt\">${_title}</a> (${_package})</li>\n")
  endif()
endforeach()
string(APPEND _index "</ul>\n</body></html>\n")
file(WRITE ${_licence_dir}/index.html "${_index}")
install(DIRECTORY ${_licence_dir}/ DESTINATION ${_dest}/${ORVEX_INSTALL_LICENSES_FOLDER})

# Last: the entries, once every file is in place. A failure fails the
# installation.
install(CODE "
  set(_args --folder \"\${CMAKE_INSTALL_PREFIX}/${_dest}\")
  if(\"\$ENV{ORVEX_INSTALL_AUTOSTART}\" STREQUAL \"1\")
    list(APPEND _args --autostart)
  endif()
  execute_process(COMMAND \"$<TARGET_FILE:orvex-install-entries>\" \${_args} RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR \"the installation's entries could not be written (\${_rc})\")
  endif()")
