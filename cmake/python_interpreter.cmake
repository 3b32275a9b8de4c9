# The Python 3 interpreter the build (the shell's translation sources) and
# the tests (the stand-in cloud and device) run.
#
# A python3 on PATH may be a version manager's launcher: a shell script that
# costs a shell and one to two seconds of CPU at every start. FindPython3
# starts it half a dozen times (about half of a configure's time), the
# translation step once more, and each test program once when it asks the
# launcher which interpreter it runs: on two cores that was minutes of a CI
# run. The launcher is asked once here; what it runs is the interpreter of
# the build (Python3_EXECUTABLE) and comes first on the tests' PATH
# (ORVEX_TEST_PYTHON_DIR, a folder holding only a link named python3 to it),
# so the tests run the very interpreter they ran before, without the
# launcher. A python3 that is the interpreter itself changes nothing.
include_guard(GLOBAL)

set(ORVEX_TEST_PYTHON_DIR "")
if(NOT Python3_EXECUTABLE)
  find_program(_orvex_python3_on_path python3 NO_CACHE)
  if(_orvex_python3_on_path)
    execute_process(
      COMMAND ${_orvex_python3_on_path} -c "import sys; print(sys.executable)"
      OUTPUT_VARIABLE _orvex_python3_real OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE _orvex_python3_rc ERROR_QUIET)
    if(_orvex_python3_rc EQUAL 0 AND IS_ABSOLUTE "${_orvex_python3_real}"
       AND EXISTS "${_orvex_python3_real}")
      set(Python3_EXECUTABLE "${_orvex_python3_real}" CACHE FILEPATH
        "The Python 3 interpreter (what python3 on PATH runs)")
    endif()
  endif()
endif()
if(Python3_EXECUTABLE)
  find_program(_orvex_python3_first python3 NO_CACHE)
  get_filename_component(_orvex_python3_first_real "${_orvex_python3_first}" REALPATH)
  get_filename_component(_orvex_python3_real "${Python3_EXECUTABLE}" REALPATH)
  if(NOT _orvex_python3_first_real STREQUAL _orvex_python3_real)
    set(ORVEX_TEST_PYTHON_DIR ${CMAKE_BINARY_DIR}/tests/python3-bin)
    file(MAKE_DIRECTORY ${ORVEX_TEST_PYTHON_DIR})
    file(CREATE_LINK ${Python3_EXECUTABLE} ${ORVEX_TEST_PYTHON_DIR}/python3 SYMBOLIC)
  endif()
endif()
