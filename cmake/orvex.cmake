# Unity builds, for CI's trees (-DORVEX_UNITY=ON): each target's sources
# compile in batches of ORVEX_UNITY_BATCH files, one compile per batch, so
# the headers a batch shares are parsed once instead of once per file. Most
# of a compile here is parsing headers (the engine's, the standard library's,
# GoogleTest's and Qt's). A developer's tree keeps one compile per file, so
# that a missing include still shows there. File-local names must therefore
# differ between the files of one target; a file that cannot share a batch
# says so with SKIP_UNITY_BUILD_INCLUSION beside its target.
option(ORVEX_UNITY "Compile each target's sources in batches (unity build)" OFF)
set(ORVEX_UNITY_BATCH 32 CACHE STRING "Source files per unity batch")
set(CMAKE_UNITY_BUILD ${ORVEX_UNITY})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${ORVEX_UNITY_BATCH})

# orvex_library(NAME DIR DEPS ...): a static library made of every source in
# DIR. A folder that has no sources yet gives an interface target, so later
# folders can already name it as a dependency. The only include path is the
# source root: every include names its header from there
# ("vms-libs/util/qzwlog.h"), so a header's layer shows at the include.
function(orvex_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c
    ${CMAKE_SOURCE_DIR}/${dir}/*/*.cpp)
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Test programs compile without optimisation or debug information in the
# optimised trees: most of CI's time is compiling tests, whose speed and
# stack traces matter little there, while the libraries under test keep
# their flags. The Debug (sanitizer) trees keep -g for their reports.
#
# Every test program compiles with -fPIC, which Qt's programs need anyway:
# the shared precompiled header is only taken by compiles with the same
# setting (GCC falls back to the plain header, with a warning, otherwise).
function(_orvex_test_flags target)
  target_compile_options(${target} PRIVATE -fPIC "$<$<NOT:$<CONFIG:Debug>>:-O0;-g0>")
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
endfunction()

# The standard headers most tests include, precompiled with GoogleTest's.
set(ORVEX_TEST_PCH_HEADERS
  <gtest/gtest.h> <atomic> <chrono> <functional> <memory> <mutex> <string> <thread> <vector>)

# One precompiled header for the test programs: the GoogleTest header and
# the standard headers most tests include. Its host is a program, so that it
# is compiled with the same flags as the programs reusing it. Test programs
# over Qt get a host of their own (_orvex_test_pch_host NAME LIBS HEADERS):
# Qt's definitions are part of a precompiled header's flags.
function(_orvex_test_pch_host host libs)
  if(TARGET ${host})
    return()
  endif()
  add_executable(${host} ${CMAKE_SOURCE_DIR}/tests/test_pch_host.cpp)
  _orvex_test_flags(${host})
  target_link_libraries(${host} PRIVATE ${libs} orvex_testkit)
  target_include_directories(${host} PRIVATE ${CMAKE_SOURCE_DIR})
  target_precompile_headers(${host} PRIVATE ${ORVEX_TEST_PCH_HEADERS} ${ARGN})
endfunction()

# orvex_qt_pch(TARGET HEADER ...): the Qt headers a Qt target's files share,
# precompiled once for the target under clang: parsing Qt's headers cost
# more than compiling most of those files' own code. GCC's precompiled form
# of the same headers is a file of some 300 MB that every compile reads
# whole, which made its Qt files twice as slow, so GCC parses them as before.
#
# A precompiled header pays only when more than one compile reads it: its
# own compile parses the headers as a file's does. In a unity build a
# target whose files make one batch therefore parses them in that batch.
function(_orvex_one_batch count out)
  set(${out} FALSE PARENT_SCOPE)
  if(ORVEX_UNITY AND (ORVEX_UNITY_BATCH EQUAL 0 OR NOT count GREATER ORVEX_UNITY_BATCH))
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

function(orvex_qt_pch target)
  get_target_property(_srcs ${target} SOURCES)
  list(FILTER _srcs INCLUDE REGEX "\\.cpp$")
  list(LENGTH _srcs _count)
  _orvex_one_batch(${_count} _one)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT _one)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# orvex_tests(DIR LIBS ... [PCH HEADER ...] [PROCESSORS N] [PIE]): the test
# programs of DIR's *_test.cpp files; PCH names headers (Qt's) to precompile
# with GoogleTest's for that folder's programs; PROCESSORS counts each of
# the folder's suites as N of CTest's jobs (suites that start the engine,
# the local server and Qt beside each other: CTest runs more jobs than there
# are cores, and two such suites per core left TLS handshakes past their
# time-outs); PIE keeps the folder's programs position-independent
# (_orvex_test_program).
#
# A test file that starts threads says so with the line
#   // orvex-test-label: tsan
# (scripts/check_thread_labels.sh fails a run where one does not). Its tests
# get the label "tsan"; the others "unit". The ThreadSanitizer tree defines
# only the labelled programs, and every tree collects its programs in the
# target orvex_test_programs.
#
# ORVEX_TEST_GROUPING chooses how files become programs: "file" (the
# default) gives one program per file, so a test file under work never holds
# up the others; "folder" gives one program per folder and label, which CI
# uses: linking and listing a program costs about as much as compiling a
# small test file, and CTest still runs every suite in a process of its own.
set(ORVEX_TEST_GROUPING "file" CACHE STRING "Test programs per file or per folder")

function(_orvex_test_program exe label libs)
  add_executable(${exe} ${ARGN})
  target_link_libraries(${exe} PRIVATE ${libs} orvex_testkit orvex_test_program_home)
  _orvex_test_flags(${exe})
  # The programs link position-dependent (outside the ThreadSanitizer tree,
  # whose runtime maps memory for PIE programs): CTest starts some thousand
  # of them a run, and a PIE program's loader first writes every relocated
  # pointer of the program (GoogleTest's tables, vtables), a fifth of an
  # empty start of a large test program. The code stays -fPIC. A folder of
  # Qt GUI tests stays PIE (orvex_tests ... PIE): in a position-dependent
  # program LeakSanitizer no longer finds what holds Qt's screen objects at
  # exit and reports them as leaks.
  if(NOT ORVEX_TSAN AND NOT _orvex_test_pie)
    target_link_options(${exe} PRIVATE -no-pie)
  endif()
  if(_orvex_pch_host)
    target_precompile_headers(${exe} REUSE_FROM ${_orvex_pch_host})
  endif()
  set_property(GLOBAL APPEND PROPERTY ORVEX_TEST_PROGRAMS ${exe})
  _orvex_add_suites(${exe} "${label}" ${ARGN})
endfunction()

# What every test of a ThreadSanitizer tree runs with: a report ends the
# test, and the suppressions of tests/tsan.supp.
set(ORVEX_TEST_SANITIZER_ENV)
if(ORVEX_TSAN)
  set(ORVEX_TEST_SANITIZER_ENV
    "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp")
endif()

# One CTest test per GoogleTest suite, read from the sources: every suite
# runs in a process of its own (so no suite can pass on state another left),
# its tests one after another in that process as GoogleTest runs them. A
# process per test cost a sanitizer program's start and leak check each
# time, and listing the tests meant running every program at build time.
# Suites are found at "TEST(Suite, ...)", "TEST_F(Suite, ...)" and
# "TEST_P(Suite, ...)" (instantiated as Prefix/Suite) opening a line; a
# filter that matches nothing fails the test, so a suite declared some other
# way cannot pass unseen.
#
# A file whose tests hold a shared resource says so with the line
#   // orvex-test-lock: <name>
# ("desktop": the browser host, whose start takes seconds of both cores
# so that two at once on a small machine push the others past their
# waits, and the tool's window with its fixed local ports). The suites of
# that file never run beside another suite that holds the same name; the
# other suites of its program run beside them as before.
function(_orvex_add_suites exe label)
  set(_done)
  foreach(_src ${ARGN})
    set(_suites)
    file(STRINGS ${_src} _decls REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
    foreach(_d ${_decls})
      if(NOT _d MATCHES "^[ \t]*(TEST|TEST_F|TEST_P)\\([ \t]*([A-Za-z0-9_]+)[ \t]*,")
        message(FATAL_ERROR "${_src}: a test declaration the suite list cannot read: ${_d}")
      endif()
      if(CMAKE_MATCH_1 STREQUAL "TEST_P")
        list(APPEND _suites "*/${CMAKE_MATCH_2}")
      else()
        list(APPEND _suites "${CMAKE_MATCH_2}")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES _suites)
    # A suite whose tests are spread over two files is one test.
    if(_done)
      list(REMOVE_ITEM _suites ${_done})
    endif()
    list(APPEND _done ${_suites})
    set(_props)
    file(STRINGS ${_src} _lock REGEX "^// orvex-test-lock: " LIMIT_COUNT 1)
    if(_lock)
      string(REGEX REPLACE "^// orvex-test-lock: *" "" _lock "${_lock}")
      list(APPEND _props RESOURCE_LOCK "${_lock}")
    endif()
    if(_orvex_test_processors)
      list(APPEND _props PROCESSORS ${_orvex_test_processors})
    endif()
    _orvex_add_suite_tests(${exe} "${label}" "${_props}" ${_suites})
  endforeach()
endfunction()

function(_orvex_add_suite_tests exe label props)
  foreach(_s ${ARGN})
    string(REPLACE "*/" "" _name "${_s}")
    # Two programs of a tree may hold suites of one name.
    get_property(_taken GLOBAL PROPERTY ORVEX_TEST_SUITE_${_name})
    if(_taken)
      set(_name "${_name}:${exe}")
    endif()
    set_property(GLOBAL PROPERTY ORVEX_TEST_SUITE_${_name} TRUE)
    add_test(NAME ${_name} COMMAND ${exe} "--gtest_filter=${_s}.*")
    # The filter's own note: a program may run other programs' empty lists.
    string(REPLACE "*" "\\*" _pattern "${_s}.*")
    string(REPLACE "." "\\." _pattern "${_pattern}")
    set(_env "ORVEX_TEST_PEERS=${CMAKE_BINARY_DIR}/tests/peers")
    if(ORVEX_TEST_SANITIZER_ENV)
      list(APPEND _env "${ORVEX_TEST_SANITIZER_ENV}")
    endif()
    set_tests_properties(${_name} PROPERTIES
      LABELS "${label}"
      ENVIRONMENT "${_env}"
      FAIL_REGULAR_EXPRESSION "filter = ${_pattern}\n\\[==========\\] Running 0 tests"
      ${props})
    if(ORVEX_TEST_PYTHON_DIR)
      # The interpreter itself before a launcher of it (cmake/python_interpreter.cmake).
      set_tests_properties(${_name} PROPERTIES
        ENVIRONMENT_MODIFICATION "PATH=path_list_prepend:${ORVEX_TEST_PYTHON_DIR}")
    endif()
  endforeach()
endfunction()

function(orvex_tests dir)
  cmake_parse_arguments(ARG "PIE" "PROCESSORS" "LIBS;PCH;SUBDIRS" ${ARGN})
  set(_orvex_test_processors ${ARG_PROCESSORS})
  set(_orvex_test_pie ${ARG_PIE})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
  # A folder whose tests are grouped in subfolders (SUBDIRS) is still one
  # folder's programs: the tests keep the folder's prefix and grouping.
  foreach(_sub ${ARG_SUBDIRS})
    file(GLOB _sub_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${_sub}/*_test.cpp)
    list(APPEND _tests ${_sub_tests})
  endforeach()
  string(REPLACE "/" "_" _prefix ${dir})
  string(REPLACE "-" "_" _prefix ${_prefix})
  # The ThreadSanitizer tree takes only the labelled files: its programs
  # are what counts for a folder's precompiled header (one batch of them
  # reads it as a plain header).
  set(_taken)
  foreach(_t ${_tests})
    file(STRINGS ${_t} _marker REGEX "^// orvex-test-label: tsan" LIMIT_COUNT 1)
    if(_marker OR NOT ORVEX_TSAN)
      list(APPEND _taken ${_t})
    endif()
  endforeach()
  list(LENGTH _taken _count)
  if(ORVEX_TEST_GROUPING STREQUAL "folder")
    _orvex_one_batch(${_count} _one)
  else()
    set(_one FALSE)
  endif()
  if(ARG_PCH AND (_one OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    # Qt's definitions differ from the shared header's, and GCC's form of
    # Qt's headers costs more than it saves, as does a header that one
    # batch would read (orvex_qt_pch).
    set(_orvex_pch_host)
  elseif(ARG_PCH)
    set(_orvex_pch_host ${_prefix}_test_pch)
    _orvex_test_pch_host(${_orvex_pch_host} "${ARG_LIBS}" ${ARG_PCH})
  else()
    set(_orvex_pch_host orvex_test_pch)
    _orvex_test_pch_host(${_orvex_pch_host} "")
  endif()
  set(_unit_files)
  set(_tsan_files)
  foreach(_t ${_taken})
    get_filename_component(_n ${_t} NAME_WE)
    file(STRINGS ${_t} _marker REGEX "^// orvex-test-label: tsan" LIMIT_COUNT 1)
    # One label only: a list would split into separate property arguments.
    if(_marker)
      set(_label tsan)
      list(APPEND _tsan_files ${_t})
    else()
      set(_label unit)
      list(APPEND _unit_files ${_t})
    endif()
    if(NOT ORVEX_TEST_GROUPING STREQUAL "folder")
      _orvex_test_program(${_prefix}_${_n} ${_label} "${ARG_LIBS}" ${_t})
    endif()
  endforeach()
  if(ORVEX_TEST_GROUPING STREQUAL "folder")
    if(_unit_files)
      _orvex_test_program(${_prefix}_tests unit "${ARG_LIBS}" ${_unit_files})
    endif()
    if(_tsan_files)
      _orvex_test_program(${_prefix}_thread_tests tsan "${ARG_LIBS}" ${_tsan_files})
    endif()
  endif()
endfunction()

# The libraries a target links, through every library it links
# ($<LINK_ONLY:...> unwrapped; imported targets are not followed).
function(_orvex_link_closure target out)
  set(_seen)
  set(_todo ${target})
  while(_todo)
    list(POP_FRONT _todo _t)
    get_target_property(_alias ${_t} ALIASED_TARGET)
    if(_alias)
      set(_t ${_alias})
    endif()
    get_target_property(_imported ${_t} IMPORTED)
    if(_imported)
      continue()
    endif()
    foreach(_prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(_libs ${_t} ${_prop})
      if(NOT _libs)
        continue()
      endif()
      foreach(_l ${_libs})
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _l "${_l}")
        if(TARGET "${_l}" AND NOT "${_l}" IN_LIST _seen)
          list(APPEND _seen ${_l})
          list(APPEND _todo ${_l})
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(${out} ${_seen} PARENT_SCOPE)
endfunction()

# orvex_check_layer_tests(LIBRARY DIR ...): the layer libraries, low to high,
# each with its source folder (the order of scripts/check_layers.sh). Fails
# the configure when a test program of a folder links, through anything it
# links, a library listed after that folder's: each library is tested
# without the layers above it (the context without the tasks). Run after the
# tests are declared.
function(orvex_check_layer_tests)
  get_property(_programs GLOBAL PROPERTY ORVEX_TEST_PROGRAMS)
  set(_pairs ${ARGN})
  list(LENGTH _pairs _n)
  math(EXPR _last "${_n} - 1")
  foreach(_i RANGE 0 ${_last} 2)
    math(EXPR _d "${_i} + 1")
    list(GET _pairs ${_d} _dir)
    math(EXPR _above "${_i} + 2")
    set(_forbidden)
    if(_above LESS _n)
      foreach(_j RANGE ${_above} ${_last} 2)
        list(GET _pairs ${_j} _lib)
        list(APPEND _forbidden ${_lib})
      endforeach()
    endif()
    string(REPLACE "/" "_" _prefix ${_dir})
    string(REPLACE "-" "_" _prefix ${_prefix})
    foreach(_p ${_programs})
      if(NOT _p MATCHES "^${_prefix}_")
        continue()
      endif()
      _orvex_link_closure(${_p} _linked)
      foreach(_lib ${_forbidden})
        if(_lib IN_LIST _linked)
          message(FATAL_ERROR "${_p}: the tests of ${_dir} link ${_lib}, a layer above theirs")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()
