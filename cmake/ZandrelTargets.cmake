# zandrel_library(<folder> [DEPS <targets>...])
#   One static library per source folder, named zandrel_<folder>, holding every
#   source file in the folder (and its subfolders). Includes are written from
#   src/, e.g. #include "core/BError.h".
function(zandrel_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c
    ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui
    ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  set(target zandrel_${folder})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/QtPrecompiled.h)
endfunction()

# zandrel_test_folder(<folder> [DEPS <targets>...] [ENV <VAR=value>...] [GUI])
#   One GoogleTest executable per tests/ folder, test_<folder>, from every
#   source file there plus the shared test main; each test case is its own
#   CTest test so ctest can run them in parallel.
include(GoogleTest)
function(zandrel_test_folder folder)
  cmake_parse_arguments(ARG "GUI" "" "DEPS;ENV" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(target test_${folder})
  # The test environment is compiled into the executable, so running it by
  # hand behaves as under ctest; variables already set by the caller win.
  set(test_env "QT_QPA_PLATFORM=offscreen" "ZANDREL_SOURCE_DIR=${CMAKE_SOURCE_DIR}" ${ARG_ENV})
  if(ARG_GUI)
    list(APPEND test_env "ZANDREL_TEST_GUI=1")
  endif()
  set(env_items "")
  foreach(item IN LISTS test_env)
    string(APPEND env_items "    \"${item}\",\n")
  endforeach()
  set(env_source ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cpp)
  file(CONFIGURE OUTPUT ${env_source} CONTENT
    "extern const char* const zandrelTestEnvironment[];\nconst char* const zandrelTestEnvironment[] = {\n${env_items}    nullptr};\n")
  add_executable(${target} ${sources} ${env_source})
  target_link_libraries(${target} PRIVATE zandrel_testmain ${ARG_DEPS} GTest::gtest GTest::gmock)
  target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common/TestPrecompiled.h)
  set_source_files_properties(${env_source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
endfunction()
