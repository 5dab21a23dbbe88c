# Build options and compiler flags shared by every target.
option(ZANDREL_BUILD_TESTS "Build the test executables" ON)
option(ZANDREL_BUILD_BENCH "Build the benchmarks" ON)
set(ZANDREL_SANITIZE "" CACHE STRING "Sanitizer to build with: address, thread or empty")
# Libraries and test executables compile their sources in batches (one
# translation unit per batch), which parses the shared headers once per batch.
option(ZANDREL_UNITY "Compile libraries and tests in batches of sources" ON)
set(ZANDREL_UNITY_BATCH 8 CACHE STRING "Sources per batch of a library")
set(ZANDREL_TEST_UNITY_BATCH 8 CACHE STRING "Sources per batch of a test executable")
# The test programs' own code (fixtures, expected values, checks) is compiled
# at -O1: it costs a fifth less compiler time than the build type's -O2 and the
# suite runs as fast, since the code under test keeps the build type's flags.
set(ZANDREL_TEST_CODE_FLAGS "-O1" CACHE STRING "Compiler flags of the test programs' own code")
# Continuous integration builds the benchmarks only to keep them compiling and
# never runs them, so it may compile their own code unoptimised; a person's
# build keeps the build type's flags, since the figures come from there.
set(ZANDREL_BENCH_CODE_FLAGS "" CACHE STRING "Compiler flags of the benchmark programs' own code")
# Continuous integration builds without debug information, which costs
# compile and link time there and is read by nobody; a person's build keeps it.
option(ZANDREL_DEBUG_INFO "Build with debug information" ON)

# The test and benchmark programs each link the same large static libraries;
# gold (shipped with binutils, so wherever GNU ld is) resolves them about four
# times as fast (test_ui: 0.65 against 2.4 s). Empty keeps the driver's own.
set(ZANDREL_LINKER "gold" CACHE STRING "Linker the compiler driver is told to use (-fuse-ld=), or empty")
if(ZANDREL_LINKER)
  include(CheckLinkerFlag)
  string(MAKE_C_IDENTIFIER "ZANDREL_LINKER_${ZANDREL_LINKER}_WORKS" zandrel_linker_check)
  check_linker_flag(CXX -fuse-ld=${ZANDREL_LINKER} ${zandrel_linker_check})
  if(${zandrel_linker_check})
    add_link_options(-fuse-ld=${ZANDREL_LINKER})
  else()
    message(STATUS "Linker ${ZANDREL_LINKER} not usable here: linking with the compiler's default")
  endif()
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# Expected values are exact to the last bit: no contraction into FMA, no
# fast-math, and nothing wider than SSE2 chosen at compile time.
add_compile_options(-Wall -Wextra -Wno-unused-parameter -ffp-contract=off -msse2)

if(ZANDREL_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(ZANDREL_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT ZANDREL_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ZANDREL_SANITIZE must be address, thread or empty")
endif()

# The fuzz targets of tests/fuzz, built with clang's libFuzzer: every library
# is instrumented for it and for the address and undefined-behaviour
# sanitizers. scripts/test --fuzz makes such a build apart from the others.
option(ZANDREL_FUZZ "Build the fuzz targets with libFuzzer (clang)" OFF)
if(ZANDREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZANDREL_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(NOT ZANDREL_DEBUG_INFO)
  # Comes after the build type's -g on every command line.
  add_compile_options(-g0)
endif()
