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
#   CTest test so ctest can run them in parallel. The folder's support/
#   subfolder becomes zandrel_<folder>_testsupport, which other test folders
#   link to share its helpers.
include(GoogleTest)
function(zandrel_test_folder folder)
  cmake_parse_arguments(ARG "GUI" "" "DEPS;ENV" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/support/")
  set(target test_${folder})
  # The test environment is compiled into the executable, so running it by
  # hand behaves as under ctest; variables already set by the caller win.
  set(test_env "QT_QPA_PLATFORM=offscreen" "ZANDREL_SOURCE_DIR=${CMAKE_SOURCE_DIR}" ${ARG_ENV})
  set(env_items "")
  foreach(item IN LISTS test_env)
    string(APPEND env_items "    \"${item}\",\n")
  endforeach()
  set(env_source ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cpp)
  file(CONFIGURE OUTPUT ${env_source} CONTENT
    "extern const char* const zandrelTestEnvironment[];\nconst char* const zandrelTestEnvironment[] = {\n${env_items}    nullptr};\n")
  add_executable(${target} ${sources} ${env_source})
  if(ARG_GUI)
    set(test_main zandrel_testmain_gui)
  else()
    set(test_main zandrel_testmain)
  endif()
  target_link_libraries(${target} PRIVATE ${test_main} ${ARG_DEPS} GTest::gtest GTest::gmock)
  # Helpers that other test folders use too live in support/: an object
  # library, so global test set-ups in it are always linked.
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/support)
    file(GLOB support_sources CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/*.h)
    set(support zandrel_${folder}_testsupport)
    add_library(${support} OBJECT ${support_sources})
    target_include_directories(${support} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support)
    target_link_libraries(${support} PUBLIC zandrel_testsupport ${ARG_DEPS} GTest::gtest GTest::gmock)
    target_link_libraries(${target} PRIVATE ${support})
  endif()
  target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common/TestPrecompiled.h)
  set_source_files_properties(${env_source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
endfunction()
