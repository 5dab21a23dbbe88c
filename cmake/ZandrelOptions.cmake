# Build options and compiler flags shared by every target.
option(ZANDREL_BUILD_TESTS "Build the test executables" ON)
option(ZANDREL_BUILD_BENCH "Build the benchmarks" ON)
set(ZANDREL_SANITIZE "" CACHE STRING "Sanitizer to build with: address, thread or empty")
# Libraries and test executables compile their sources in batches (one
# translation unit per batch), which parses the shared headers once per batch.
option(ZANDREL_UNITY "Compile libraries and tests in batches of sources" ON)
set(ZANDREL_UNITY_BATCH 8 CACHE STRING "Sources per batch of a library")
set(ZANDREL_TEST_UNITY_BATCH 8 CACHE STRING "Sources per batch of a test executable")
# Continuous integration builds without debug information, which costs
# compile and link time there and is read by nobody; a person's build keeps it.
option(ZANDREL_DEBUG_INFO "Build with debug information" ON)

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

if(NOT ZANDREL_DEBUG_INFO)
  # Comes after the build type's -g on every command line.
  add_compile_options(-g0)
endif()
