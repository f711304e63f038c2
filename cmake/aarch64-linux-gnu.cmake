# Cross-building for arm64 with Debian's cross compiler (crossbuild-essential-arm64) and the arm64
# builds of the libraries installed beside the machine's own (multiarch). Test programs run under
# qemu-user (qemu-user-static).
# tools/arm64-check uses this file; by hand:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DREDUMIRO_BUILD_GUI=OFF
#
# One C library for building and running. The cross compiler brings a C library of its own
# (libc6-dev-arm64-cross, under /usr/aarch64-linux-gnu) and would compile and link against it,
# while the arm64 libraries we use (libjpeg-turbo, libexif, GoogleTest) come through multiarch and
# need the multiarch C library (libc6:arm64, /lib/aarch64-linux-gnu), of another Debian build. At
# run time a program can have only one: qemu's prefix is / so that the dynamic loader is
# libc6:arm64's too (a loader and a libc.so.6 of different builds deadlock at the first thread),
# and here the headers, start files and libraries of the C library are the multiarch ones, as on
# an arm64 machine. What belongs to the compiler itself (its own headers, libstdc++'s headers,
# libgcc) stays the cross compiler's; libstdc++6:arm64, which runs, is the same GCC release.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpversion OUTPUT_VARIABLE _redumiro_gcc_version
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _redumiro_gcc_result)
if(NOT _redumiro_gcc_result EQUAL 0)
  message(FATAL_ERROR "${CMAKE_C_COMPILER} is missing: install crossbuild-essential-arm64")
endif()
set(_redumiro_cross /usr/aarch64-linux-gnu)
set(_redumiro_gcc_include /usr/lib/gcc-cross/aarch64-linux-gnu/${_redumiro_gcc_version}/include)
# The compiler's search order with the cross C library's folder (${_redumiro_cross}/include)
# replaced by the multiarch ones.
set(_redumiro_c_include "-nostdinc -isystem ${_redumiro_gcc_include} -isystem /usr/include/aarch64-linux-gnu -isystem /usr/include")
set(_redumiro_cxx_include "-nostdinc \
-isystem ${_redumiro_cross}/include/c++/${_redumiro_gcc_version} \
-isystem ${_redumiro_cross}/include/c++/${_redumiro_gcc_version}/aarch64-linux-gnu \
-isystem ${_redumiro_cross}/include/c++/${_redumiro_gcc_version}/backward \
-isystem ${_redumiro_gcc_include} -isystem /usr/include/aarch64-linux-gnu -isystem /usr/include")
set(CMAKE_C_FLAGS_INIT "${_redumiro_c_include}")
set(CMAKE_CXX_FLAGS_INIT "${_redumiro_cxx_include}")
# -B puts the multiarch folder first for the start files (crt1.o, crti.o) and, as -L, for libc.so,
# libm.so and the rest.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-B/usr/lib/aarch64-linux-gnu/")
endforeach()

# Programs come from this machine, libraries, headers and CMake packages from the arm64
# multiarch folders (CMAKE_LIBRARY_ARCHITECTURE), never from the cross C library's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# pkg-config's files of the arm64 libraries, not this machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /)
