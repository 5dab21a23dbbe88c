# Finds every library the programs link against (Debian packages installed by
# scripts/setup-deps) and offers each as an imported target.
find_package(Qt5 5.15 REQUIRED COMPONENTS
  Core Gui Widgets Xml Sql Network Svg PrintSupport Concurrent Test LinguistTools UiTools)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(JPEG REQUIRED)
find_package(TIFF REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)

find_package(PkgConfig REQUIRED)
pkg_check_modules(EXEMPI REQUIRED IMPORTED_TARGET exempi-2.0)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
pkg_check_modules(LIBRAW REQUIRED IMPORTED_TARGET libraw_r)
pkg_check_modules(FFTW3 REQUIRED IMPORTED_TARGET fftw3f fftw3)
find_package(OpenCL REQUIRED)
# The program speaks OpenCL 1.2 (command queues without properties).
set_property(TARGET OpenCL::OpenCL APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS CL_TARGET_OPENCL_VERSION=120)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)

set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTOUIC ON)
set(CMAKE_AUTORCC ON)
