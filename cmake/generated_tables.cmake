# Build-time generation of a table source from a folder of text files.
#
# orvex_generated_tables(<generate> <dir_var> <target> <dir> <output> <comment>)
# is called at the end of a generator file that defines the function
# <generate>(<dir> <output>). Included by the build, it adds a step that runs
# that file as "cmake -P -D<dir_var>=<dir> -DOUTPUT=<output>" whenever a .txt
# file of <dir> or the file itself changes, and compiles <output> into
# <target> once <target> is a static library. Run as that script, it calls
# <generate> with the folder and output it was given.
include_guard(GLOBAL)

function(orvex_generated_tables generate dir_var target dir output comment)
  if(CMAKE_SCRIPT_MODE_FILE)
    cmake_language(CALL ${generate} "${${dir_var}}" "${OUTPUT}")
    return()
  endif()
  # The calling generator file, not this one: it is the script to run.
  set(_script ${CMAKE_CURRENT_LIST_FILE})
  file(GLOB _table_files CONFIGURE_DEPENDS ${dir}/*.txt)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -D${dir_var}=${dir} -DOUTPUT=${output} -P ${_script}
    DEPENDS ${_table_files} ${_script} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    COMMENT "${comment}"
    VERBATIM)
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "STATIC_LIBRARY")
    target_sources(${target} PRIVATE ${output})
  endif()
endfunction()
