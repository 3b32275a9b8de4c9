# Built-in comm and message tables.
#
# Included from the top-level CMakeLists.txt after orvex_comm is made, it adds
# a generated source to orvex_comm that holds every table text of
# engine/comm/tables as fixed-width rows (a NUL-padded char array per text,
# the last row "EOF"). Run as a script (cmake -P) it writes that source.
#
# Files of a module <m>: <m>.comm.txt (comm table, rows of 256 bytes),
# <m>.msg.txt (English messages, rows of 512 bytes) and optional
# <m>.msg.<locale>.txt translations. A line "// width N" in a file sets its
# row width. A large comm table is split by topic: each <m>.<topic>.part.txt
# holds comm list lines, a line "end comm", then the blocks of those comms;
# its list lines join the main file's list and its blocks follow the main
# file's blocks (topics in name order), so every topic keeps to its own file. A row longer than its width fails the compile of the generated
# source, so a table never loses text silently.

set(_comm_locales
  en_US pt_BR fr_FR de_DE it_IT ja_JP ko_KR es_MX pt_PT ru_RU es_ES th_TH
  zh_TW tr_TR vi_VN uk_UA hu_HU sk_SK bg_BG cs_CZ pl_PL sr_SR ro_RO)

# Reads one table file into C++ rows: sets <out_rows> and <out_width>.
function(_comm_table_rows path default_width out_rows out_width)
  file(READ "${path}" _text)
  _comm_text_rows("${_text}" ${default_width} _rows _width)
  set(${out_rows} "${_rows}" PARENT_SCOPE)
  set(${out_width} ${_width} PARENT_SCOPE)
endfunction()

# The main comm table of a module with its topic parts merged in (above).
function(_comm_merged_table path out_text)
  file(READ "${path}" _main)
  string(REPLACE "\r" "" _main "${_main}")
  get_filename_component(_dir "${path}" DIRECTORY)
  get_filename_component(_name "${path}" NAME)
  string(REGEX REPLACE "\\.comm\\.txt$" "" _module "${_name}")
  file(GLOB _parts "${_dir}/${_module}.*.part.txt")
  list(SORT _parts)
  if(NOT _parts)
    set(${out_text} "${_main}" PARENT_SCOPE)
    return()
  endif()
  string(FIND "${_main}" "\nend comm\n" _at)
  if(_at LESS 0)
    message(FATAL_ERROR "${path}: no end of its comm list for the parts to join")
  endif()
  math(EXPR _at "${_at} + 1")
  string(SUBSTRING "${_main}" 0 ${_at} _list)
  string(SUBSTRING "${_main}" ${_at} -1 _blocks)
  foreach(_part ${_parts})
    file(READ "${_part}" _ptext)
    string(REPLACE "\r" "" _ptext "${_ptext}")
    string(FIND "${_ptext}" "end comm\n" _pat)
    if(_pat LESS 0)
      message(FATAL_ERROR "${_part}: no line \"end comm\" after its comm list")
    endif()
    string(SUBSTRING "${_ptext}" 0 ${_pat} _plist)
    math(EXPR _pat "${_pat} + 9")
    string(SUBSTRING "${_ptext}" ${_pat} -1 _pblocks)
    string(APPEND _list "${_plist}")
    if(NOT _blocks MATCHES "\n$")
      string(APPEND _blocks "\n")
    endif()
    string(APPEND _blocks "\n${_pblocks}")
  endforeach()
  set(${out_text} "${_list}${_blocks}" PARENT_SCOPE)
endfunction()

# Rows of a table text.
function(_comm_text_rows _text default_width out_rows out_width)
  set(_width ${default_width})
  if(_text MATCHES "//[ ]*width[ ]+([0-9]+)")
    set(_width ${CMAKE_MATCH_1})
  endif()
  string(REPLACE "\r" "" _text "${_text}")
  string(REPLACE "\\" "\\\\" _text "${_text}")
  string(REPLACE "\"" "\\\"" _text "${_text}")
  string(REPLACE "?" "\\?" _text "${_text}")
  string(REPLACE "\n" "\",\n    \"" _text "${_text}")
  set(${out_rows} "    \"${_text}\",\n    \"EOF\"" PARENT_SCOPE)
  set(${out_width} ${_width} PARENT_SCOPE)
endfunction()

function(_comm_generate table_dir output)
  file(GLOB _comms "${table_dir}/*.comm.txt")
  list(SORT _comms)
  set(_src "// Generated from engine/comm/tables by cmake/comm_tables.cmake; do not edit.\n")
  string(APPEND _src "#include \"engine/comm/comm_builtin_tables.h\"\n\nnamespace {\n\n")
  set(_records "")
  set(_count 0)
  foreach(_comm_file ${_comms})
    get_filename_component(_name "${_comm_file}" NAME)
    string(REGEX REPLACE "\\.comm\\.txt$" "" _module "${_name}")
    string(MAKE_C_IDENTIFIER "${_module}" _id)
    _comm_merged_table("${_comm_file}" _merged)
    _comm_text_rows("${_merged}" 256 _rows _cwidth)
    string(APPEND _src "const char k_${_id}_comm[][${_cwidth}] = {\n${_rows}};\n\n")
    set(_messages "nullptr")
    set(_mwidth 0)
    set(_english "${table_dir}/${_module}.msg.txt")
    if(EXISTS "${_english}")
      _comm_table_rows("${_english}" 512 _rows _mwidth)
      string(APPEND _src "const char k_${_id}_msg[][${_mwidth}] = {\n${_rows}};\n\n")
      set(_list "")
      foreach(_locale ${_comm_locales})
        set(_translated "${table_dir}/${_module}.msg.${_locale}.txt")
        if(EXISTS "${_translated}")
          _comm_table_rows("${_translated}" ${_mwidth} _rows _lwidth)
          if(NOT _lwidth EQUAL _mwidth)
            message(FATAL_ERROR "${_translated}: row width ${_lwidth} differs from ${_mwidth}")
          endif()
          string(APPEND _src "const char k_${_id}_msg_${_locale}[][${_mwidth}] = {\n${_rows}};\n\n")
          string(APPEND _list "    k_${_id}_msg_${_locale}[0],\n")
        else()
          string(APPEND _list "    k_${_id}_msg[0],\n")
        endif()
      endforeach()
      string(APPEND _src "const char* const k_${_id}_messages[COMM_LANGUAGE_COUNT] = {\n${_list}};\n\n")
      set(_messages "k_${_id}_messages")
    endif()
    string(APPEND _records "    {\"${_module}\", k_${_id}_comm[0], ${_cwidth}, ${_messages}, ${_mwidth}},\n")
    math(EXPR _count "${_count} + 1")
  endforeach()
  string(APPEND _src "}  // namespace\n\n")
  string(APPEND _src "const CommBuiltinTable kCommBuiltinTables[] = {\n${_records}    {nullptr, nullptr, 0, nullptr, 0},\n};\n")
  string(APPEND _src "const int32_t kCommBuiltinTableCount = ${_count};\n")
  file(WRITE "${output}" "${_src}")
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/generated_tables.cmake)
orvex_generated_tables(_comm_generate TABLE_DIR orvex_comm ${CMAKE_SOURCE_DIR}/engine/comm/tables
  ${CMAKE_BINARY_DIR}/generated/engine/comm/comm_builtin_tables_data.cpp "Generating the built-in comm tables")
