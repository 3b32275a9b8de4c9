# Built-in engine message texts.
#
# Included from the top-level CMakeLists.txt after orvex_context is made, it
# adds a generated source to orvex_context that holds the engine message
# tables, one per language index, from engine/context/texts. Run as a script
# (cmake -P) it writes that source.
#
# Files: engine_texts.NN.txt for the language indexes 00 to 22, every one
# present. Lines starting with "#" and empty lines are skipped; every other
# line is "<number> <C string literal>", numbers 0 to 708 in order. A missing
# or out-of-order number fails the build, and so does a text of 512 bytes or
# more (a compile-time check in the generated source), so a table never
# loses or shifts a text silently. A translation is a change of its file only.

set(_engine_text_count 709)
set(_engine_language_count 23)

# Reads one language file into rows of the generated source.
function(_engine_text_rows path out_rows)
  file(READ "${path}" _text)
  string(REPLACE "\r" "" _text "${_text}")
  # The text becomes a CMake list below: characters that split or bracket a
  # list are written as octal escapes, which the C literal turns back.
  string(REPLACE ";" "\\073" _text "${_text}")
  string(REPLACE "[" "\\133" _text "${_text}")
  string(REPLACE "]" "\\135" _text "${_text}")
  string(REPLACE "?" "\\?" _text "${_text}")
  string(REPLACE "\n" ";" _lines "${_text}")
  set(_rows "")
  set(_expect 0)
  foreach(_line IN LISTS _lines)
    if(_line STREQUAL "" OR _line MATCHES "^#")
      continue()
    endif()
    if(NOT _line MATCHES "^([0-9]+) (\".*\")$")
      message(FATAL_ERROR "${path}: not a \"<number> <text>\" line: ${_line}")
    endif()
    if(NOT CMAKE_MATCH_1 EQUAL _expect)
      message(FATAL_ERROR "${path}: text ${CMAKE_MATCH_1} where ${_expect} belongs")
    endif()
    string(APPEND _rows "    Row(${CMAKE_MATCH_2}),\n")
    math(EXPR _expect "${_expect} + 1")
  endforeach()
  if(NOT _expect EQUAL _engine_text_count)
    message(FATAL_ERROR "${path}: ${_expect} texts, ${_engine_text_count} expected")
  endif()
  set(${out_rows} "${_rows}" PARENT_SCOPE)
endfunction()

function(_engine_texts_generate text_dir output)
  set(_src "// Generated from engine/context/texts by cmake/engine_texts.cmake; do not edit.\n")
  string(APPEND _src "#include <stddef.h>\n\n#include \"engine/context/engine_messages.h\"\n\nnamespace {\n\n")
  string(APPEND _src "// Refuses, at compile time, a text that does not fit the engine's buffers.\n")
  string(APPEND _src "template <size_t N>\nconstexpr const char* Row(const char (&text)[N]) {\n")
  string(APPEND _src "  static_assert(N <= ENGINE_TEXT_BYTES, \"engine text of 512 bytes or more\");\n  return text;\n}\n\n")
  set(_list "")
  math(EXPR _last "${_engine_language_count} - 1")
  foreach(_i RANGE 0 ${_last})
    if(_i LESS 10)
      set(_nn "0${_i}")
    else()
      set(_nn "${_i}")
    endif()
    set(_file "${text_dir}/engine_texts.${_nn}.txt")
    if(NOT EXISTS "${_file}")
      message(FATAL_ERROR "${_file}: missing (every language has its table)")
    endif()
    _engine_text_rows("${_file}" _rows)
    string(APPEND _src "const char* const kTexts${_nn}[ENGINE_TEXT_COUNT] = {\n${_rows}};\n\n")
    string(APPEND _list "    kTexts${_nn},\n")
  endforeach()
  string(APPEND _src "}  // namespace\n\n")
  string(APPEND _src "const char* const* const kEngineTextTables[ENGINE_LANGUAGE_COUNT] = {\n${_list}};\n")
  file(WRITE "${output}" "${_src}")
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/generated_tables.cmake)
orvex_generated_tables(_engine_texts_generate TEXT_DIR orvex_context ${CMAKE_SOURCE_DIR}/engine/context/texts
  ${CMAKE_BINARY_DIR}/generated/engine/context/engine_texts_data.cpp "Generating the engine message texts")
