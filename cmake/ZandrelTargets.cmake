# zandrel_unity(<target> <batch size>)
#   Compiles the target's sources in batches when ZANDREL_UNITY is on. Every
#   file must then keep its file-local names (anonymous namespaces, statics)
#   apart from those of the other files of its folder: give them specific
#   names, and a helper used by several files one home in a header.
#   A file that switches the instruction set with "#pragma GCC target" is
#   compiled alone: in a batch, the headers it includes after the pragma were
#   already read without it.
function(zandrel_unity target batch)
  if(NOT ZANDREL_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  # In a batch every file is an included one, and GCC warns about any class
  # that uses a type of an anonymous namespace in an included file; built
  # alone, the same code is silent. The warning says nothing about the code.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.(cpp|cc)$" AND EXISTS ${source})
      file(STRINGS ${source} target_pragmas REGEX "^[ \t]*#[ \t]*pragma[ \t]+GCC[ \t]+target")
      if(target_pragmas)
        set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
  endforeach()
endfunction()

# zandrel_precompiled(<target> <library|test|bench>)
#   Gives the target the precompiled prefix header of its kind. With GCC every
#   target of a kind reuses one compiled header, made once by a target of its
#   own: the headers are Qt Core, GoogleTest and the standard library, which
#   read none of the macros that differ between targets (QT_WIDGETS_LIB and
#   the like), and GCC checks only the macros a header reads. Clang checks
#   every macro of the command line, so there each target compiles its own.
function(zandrel_precompiled target kind)
  if(kind STREQUAL "library")
    set(header ${CMAKE_SOURCE_DIR}/cmake/QtPrecompiled.h)
    set(owner zandrel_precompiled_library)
    set(deps Qt5::Core)
    set(flags "")
  elseif(kind STREQUAL "bench")
    # The libraries' header, made with the benchmarks' own flags: a header
    # made with other optimisation flags is not taken. Every benchmark
    # compiles with -pthread, which the libvips anchors' flags bring to some
    # (it defines _REENTRANT), so that one header serves them all.
    set(header ${CMAKE_SOURCE_DIR}/cmake/QtPrecompiled.h)
    set(owner zandrel_precompiled_bench)
    set(deps Qt5::Core)
    set(flags ${ZANDREL_BENCH_CODE_FLAGS} -pthread)
    target_compile_options(${target} PRIVATE -pthread)
  else()
    set(header ${CMAKE_SOURCE_DIR}/tests/common/TestPrecompiled.h)
    set(owner zandrel_precompiled_test)
    set(deps Qt5::Core GTest::gtest)
    set(flags ${ZANDREL_TEST_CODE_FLAGS})
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_precompile_headers(${target} PRIVATE ${header})
    return()
  endif()
  if(NOT TARGET ${owner})
    # The owner is made in the top folder's scope so every folder can reuse it.
    add_library(${owner} OBJECT ${CMAKE_SOURCE_DIR}/cmake/PrecompiledOwner.cpp)
    target_link_libraries(${owner} PRIVATE ${deps})
    target_compile_options(${owner} PRIVATE ${flags})
    target_precompile_headers(${owner} PRIVATE ${header})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
endfunction()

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
  # A subfolder with a CMakeLists.txt of its own is another folder of the
  # build order (plugins/api), not part of this one.
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list_file IN LISTS nested)
    get_filename_component(nested_dir ${list_file} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${nested_dir}/")
  endforeach()
  string(REPLACE "/" "_" target zandrel_${folder})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  zandrel_precompiled(${target} library)
  zandrel_unity(${target} ${ZANDREL_UNITY_BATCH})
endfunction()

# zandrel_test_folder(<folder> [DEPS <targets>...] [SHARED_DEPS <targets>...]
#                     [ENV <VAR=value>...] [LONG <suites>...] [GUI])
#   One GoogleTest executable per tests/ folder, test_<folder>, from every
#   source file there plus the shared test main; each test suite is its own
#   CTest test so ctest can run them in parallel, each case of a LONG suite
#   too (zandrel_test_suites). The folder's support/
#   subfolder becomes zandrel_<folder>_testsupport, which other test folders
#   link to share its helpers. Its shared/ subfolder becomes the static
#   library zandrel_<folder>_testshared: writers and fixtures that other test
#   folders and benchmarks use too, compiled once for all of them (they link
#   it, never add its sources); SHARED_DEPS are the targets it needs beyond
#   the folder's DEPS.
function(zandrel_test_folder folder)
  cmake_parse_arguments(ARG "GUI" "" "DEPS;SHARED_DEPS;ENV;LONG" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/(support|shared)/")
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
    target_compile_options(${support} PRIVATE ${ZANDREL_TEST_CODE_FLAGS})
    zandrel_unity(${support} ${ZANDREL_TEST_UNITY_BATCH})
  endif()
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/shared)
    file(GLOB shared_sources CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/shared/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/shared/*.h)
    set(shared zandrel_${folder}_testshared)
    add_library(${shared} STATIC ${shared_sources})
    target_include_directories(${shared} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/shared)
    target_link_libraries(${shared} PUBLIC zandrel_testsupport ${ARG_DEPS} ${ARG_SHARED_DEPS} GTest::gtest GTest::gmock)
    target_compile_options(${shared} PRIVATE ${ZANDREL_TEST_CODE_FLAGS})
    zandrel_precompiled(${shared} test)
    zandrel_unity(${shared} ${ZANDREL_TEST_UNITY_BATCH})
    target_link_libraries(${target} PRIVATE ${shared})
  endif()
  target_compile_options(${target} PRIVATE ${ZANDREL_TEST_CODE_FLAGS})
  zandrel_precompiled(${target} test)
  set_source_files_properties(${env_source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
  zandrel_unity(${target} ${ZANDREL_TEST_UNITY_BATCH})
  zandrel_test_suites(${target} TIMEOUT 300 LONG ${ARG_LONG})
endfunction()

# zandrel_test_suites(<target> TIMEOUT <seconds> [LONG <suites>...]
#                     [EACH_CASE] [ENVIRONMENT <VAR=value>...])
#   Registers the program's GoogleTest suites with ctest, one test named
#   <target>.<Suite> per suite, when ctest starts (the program is asked for
#   its cases then, so the build does not run it). A suite's cases share one
#   process, so each test leaves the process as it found it: a process start
#   with its application object, fonts and home costs more than most cases.
#   The LONG suites' cases are tests of their own (<target>.<Suite>.<Case>),
#   started first, so ctest's parallel jobs end together. EACH_CASE gives
#   every case its own process: for programs whose cases each make their
#   own application object. TIMEOUT is what one case may take; a suite gets
#   that per case, at most ten minutes more than one case.
function(zandrel_test_suites target)
  cmake_parse_arguments(ARG "EACH_CASE" "TIMEOUT" "LONG;ENVIRONMENT" ${ARGN})
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(ZANDREL_SUITES_PROGRAM [==[$<TARGET_FILE:${target}>]==])
set(ZANDREL_SUITES_TARGET [==[${target}]==])
set(ZANDREL_SUITES_LIST [==[${list_file}]==])
set(ZANDREL_SUITES_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(ZANDREL_SUITES_TIMEOUT ${ARG_TIMEOUT})
set(ZANDREL_SUITES_LONG [==[${ARG_LONG}]==])
set(ZANDREL_SUITES_EACH_CASE ${ARG_EACH_CASE})
set(ZANDREL_SUITES_ENVIRONMENT [==[${ARG_ENVIRONMENT}]==])
include([==[${CMAKE_SOURCE_DIR}/cmake/ZandrelTestSuites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# zandrel_check_widget_free(BEFORE <folder> FOLDERS <folders>...)
#   Stops the configuration when a library of a folder listed before <folder>
#   links the widget library or the X client library, directly or through
#   another target: those libraries and their tests must run without widgets
#   or a display.
function(zandrel_check_widget_free)
  cmake_parse_arguments(ARG "" "BEFORE" "FOLDERS" ${ARGN})
  foreach(folder IN LISTS ARG_FOLDERS)
    if(folder STREQUAL ARG_BEFORE)
      break()
    endif()
    string(REPLACE "/" "_" start zandrel_${folder})
    if(NOT TARGET ${start})
      continue()
    endif()
    set(pending ${start})
    set(seen "")
    while(pending)
      list(POP_FRONT pending current)
      # By name: an imported target found in a folder is not visible here.
      if(current STREQUAL "Qt5::Widgets" OR current STREQUAL "PkgConfig::XCB")
        message(FATAL_ERROR "${start} links ${current}; only folders from ${ARG_BEFORE} on may")
      endif()
      if(current IN_LIST seen OR NOT TARGET ${current})
        continue()
      endif()
      list(APPEND seen ${current})
      get_target_property(type ${current} TYPE)
      set(links "")
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(direct ${current} LINK_LIBRARIES)
        if(direct)
          list(APPEND links ${direct})
        endif()
      endif()
      get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
      if(interface)
        list(APPEND links ${interface})
      endif()
      list(TRANSFORM links REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1")
      list(APPEND pending ${links})
    endwhile()
  endforeach()
endfunction()

# zandrel_prune_autogen(<directory>)
#   Turns moc, uic and rcc off for every target of <directory> and below whose
#   sources give them nothing to do: CMake otherwise runs the generator for
#   each such target and compiles an empty file of its output (115 of the
#   build's 132 such files were empty, a job each). A target with a source
#   not on disk yet, or a header beside one of its files that moc would read,
#   keeps what it had.
function(zandrel_prune_autogen dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(autouic ${target} AUTOUIC)
    get_target_property(autorcc ${target} AUTORCC)
    if(NOT automoc AND NOT autouic AND NOT autorcc)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(needs_moc FALSE)
    set(needs_uic FALSE)
    set(needs_rcc FALSE)
    set(unknown FALSE)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<")
        set(unknown TRUE)
        break()
      endif()
      if(NOT IS_ABSOLUTE ${source})
        set(source ${source_dir}/${source})
      endif()
      if(NOT EXISTS ${source})
        set(unknown TRUE)
        break()
      endif()
      if(source MATCHES "\\.ui$")
        set(needs_uic TRUE)
        continue()
      elseif(source MATCHES "\\.qrc$")
        set(needs_rcc TRUE)
        continue()
      endif()
      set(read ${source})
      if(source MATCHES "^(.*)\\.(cpp|cc|cxx)$")
        foreach(suffix .h .hpp .hh _p.h)
          if(EXISTS ${CMAKE_MATCH_1}${suffix})
            list(APPEND read ${CMAKE_MATCH_1}${suffix})
          endif()
        endforeach()
      endif()
      foreach(file IN LISTS read)
        file(STRINGS ${file} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA|[<\"]ui_[^ ]*\\.h")
        foreach(hit IN LISTS hits)
          if(hit MATCHES "[<\"]ui_")
            set(needs_uic TRUE)
          else()
            set(needs_moc TRUE)
          endif()
        endforeach()
      endforeach()
    endforeach()
    if(unknown)
      continue()
    endif()
    if(NOT needs_moc)
      set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    endif()
    if(NOT needs_uic)
      set_target_properties(${target} PROPERTIES AUTOUIC OFF)
    endif()
    if(NOT needs_rcc)
      set_target_properties(${target} PROPERTIES AUTORCC OFF)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    zandrel_prune_autogen(${subdir})
  endforeach()
endfunction()
