# The installation's names, read from platform/plat_install_names.h so that
# the build, the programs and their tests use one table: each
#   #define PLAT_INSTALL_X "text"
# becomes the variable ORVEX_INSTALL_X.
file(STRINGS ${CMAKE_SOURCE_DIR}/platform/plat_install_names.h _orvex_name_lines
  REGEX "^#define PLAT_INSTALL_[A-Z_]+ \"[^\"]*\"$")
foreach(_line ${_orvex_name_lines})
  string(REGEX REPLACE "^#define PLAT_INSTALL_([A-Z_]+) \"([^\"]*)\"$" "\\1;\\2" _pair "${_line}")
  list(GET _pair 0 _name)
  list(GET _pair 1 _value)
  set(ORVEX_INSTALL_${_name} "${_value}")
endforeach()
foreach(_needed TOOL_PROGRAM UNINSTALL_PROGRAM SERVER_FOLDER SERVER_PROGRAM HOST_FOLDER HOST_PROGRAM
        LICENSES_FOLDER PREFIX_FOLDER ICON_FILE)
  if(NOT DEFINED ORVEX_INSTALL_${_needed})
    message(FATAL_ERROR "platform/plat_install_names.h lacks PLAT_INSTALL_${_needed}")
  endif()
endforeach()
# The registry paths hold backslashes, written doubled in C: one each here.
string(REPLACE "\\\\" "\\" ORVEX_INSTALL_UNINSTALL_KEY_ROOT "${ORVEX_INSTALL_UNINSTALL_KEY_ROOT}")
