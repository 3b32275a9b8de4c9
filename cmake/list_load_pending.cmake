# The device-list loads and removals call request functions that come with
# the cloud device list tasks and the cloud device requests. Until those
# are in the tree, engine/tasks/ipc_list_load_pending_requests.cpp answers
# for each one missing (nothing is posted, the caller sees IPC_ERR); a
# definition found in another source turns its stand-in off, so the tree
# links with or without them.
set(_orvex_pending_file ${CMAKE_SOURCE_DIR}/engine/tasks/ipc_list_load_pending_requests.cpp)
file(GLOB _orvex_pending_scan CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/engine/tasks/*.cpp ${CMAKE_SOURCE_DIR}/engine/requests/*.cpp)
list(REMOVE_ITEM _orvex_pending_scan ${_orvex_pending_file})
set(_orvex_pending_texts "")
foreach(_f ${_orvex_pending_scan})
  file(READ ${_f} _text)
  string(APPEND _orvex_pending_texts "${_text}")
endforeach()
set(_orvex_pending_defs "")
foreach(_pair
    "IPCAPPCONTEXT::CloudReqGetDeviceList(|ORVEX_HAVE_CLOUD_GET_DEVICE_LIST"
    "IPCAPPCONTEXT::DevReqUpdateDeviceList(|ORVEX_HAVE_UPDATE_DEVICE_LIST"
    "IPCAPPCONTEXT::DevReqUpdateDeviceListForNotSameRegion(|ORVEX_HAVE_UPDATE_OTHER_REGION"
    "IPCAPPCONTEXT::CloudReqGetAuthorityData(|ORVEX_HAVE_GET_AUTHORITY_DATA"
    "QZWCOMMHLCLOUD::UnbindDevice(|ORVEX_HAVE_CLOUD_UNBIND")
  string(REPLACE "|" ";" _parts "${_pair}")
  list(GET _parts 0 _needle)
  list(GET _parts 1 _define)
  string(FIND "${_orvex_pending_texts}" "${_needle}" _at)
  if(NOT _at EQUAL -1)
    list(APPEND _orvex_pending_defs ${_define})
  endif()
endforeach()
set_source_files_properties(${_orvex_pending_file} PROPERTIES
  COMPILE_DEFINITIONS "${_orvex_pending_defs}" SKIP_UNITY_BUILD_INCLUSION ON)
unset(_orvex_pending_texts)
