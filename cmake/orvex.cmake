# orvex_library(NAME DIR DEPS ...): a static library made of every source in
# DIR. A folder that has no sources yet gives an interface target, so later
# folders can already name it as a dependency.
function(orvex_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# orvex_tests(DIR LIBS ...): one test program per *_test.cpp in DIR, so a
# test file under work never holds up the others.
function(orvex_tests dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
  foreach(_t ${_tests})
    get_filename_component(_n ${_t} NAME_WE)
    string(REPLACE "/" "_" _prefix ${dir})
    string(REPLACE "-" "_" _prefix ${_prefix})
    set(_exe ${_prefix}_${_n})
    add_executable(${_exe} ${_t})
    target_link_libraries(${_exe} PRIVATE ${ARG_LIBS} orvex_testkit GTest::gtest GTest::gtest_main GTest::gmock)
    # Threaded units also run under ThreadSanitizer (label "tsan").
    # One label only: a list would split into separate property arguments.
    # A test file that starts threads says so with the line
    #   // orvex-test-label: tsan
    set(_labels unit)
    file(STRINGS ${_t} _marker REGEX "^// orvex-test-label: tsan" LIMIT_COUNT 1)
    if(_marker OR _n MATCHES "thread|lock|queue|executor|handler|flinger|pool|log|process|statistics|upload|downloader")
      set(_labels tsan)
    endif()
    gtest_discover_tests(${_exe} DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${_labels}"
                 ENVIRONMENT "ORVEX_TEST_PEERS=${CMAKE_BINARY_DIR}/tests/peers")
  endforeach()
endfunction()
