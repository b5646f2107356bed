# The hardening Debian builds its own packages with (dpkg-buildflags with
# hardening=+all), for every native build that is not a sanitizer or fuzz
# build: the stack protector on functions with arrays or address-taken
# locals; the checked forms of the C library's copy and format functions;
# format strings that are not literals refused; relocations read-only after
# start and resolved at start; position-independent executables. Also, where
# the compiler has them (Debian's next release adds both to its defaults),
# probes that keep a large stack frame from stepping over the guard page,
# and the marks of indirect branch tracking and the shadow stack.
# scripts/check-hardening.sh verifies the shipped binaries.
#
# The sanitizers bring their own checks and their own versions of the C
# library's functions, which the checked forms would bypass; the fuzz
# targets are sanitizer builds too. The Windows module takes its own flags
# in its toolchain.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

set(kova_hardening_default ON)
if(WIN32 OR KOVA_BUILD_FUZZ OR "${CMAKE_CXX_FLAGS} ${CMAKE_C_FLAGS}" MATCHES "-fsanitize=")
  set(kova_hardening_default OFF)
endif()
option(KOVA_HARDENING "Build with Debian's hardening flags" ${kova_hardening_default})

if(NOT KOVA_HARDENING)
  return()
endif()
if(WIN32)
  message(FATAL_ERROR "KOVA_HARDENING is for ELF builds; the Windows module has its own flags")
endif()

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
# The checked functions need the optimiser's object sizes: only in the
# optimised build types (the C library warns at -O0, and warnings fail).
add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "KOVA_HAS${flag}" have_flag)
  check_cxx_compiler_flag(${flag} ${have_flag})
  if(${have_flag})
    add_compile_options(${flag})
  endif()
endforeach()
add_link_options(LINKER:-z,relro LINKER:-z,now)
# Executables linked as PIE (CMAKE_POSITION_INDEPENDENT_CODE compiles them so).
check_pie_supported(LANGUAGES C CXX)
