# What `make install` puts under the prefix: the module and the stand-in
# libraries it needs, the headers of its entry points, a CMake package
# (find_package(Kovafabiu) gives Kova::Kovafabiu and friends), a pkg-config
# file, and the abic tool with its man page.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KOVA_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kovafabiu)

install(FILES
  ${CMAKE_SOURCE_DIR}/include/Kova_ABIC.h
  ${CMAKE_SOURCE_DIR}/filter/Abic_Filter.h
  ${CMAKE_SOURCE_DIR}/kernel/Kernel_Records.h
  ${CMAKE_SOURCE_DIR}/kernel/Kernel_Services.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kova)

if(WIN32)
  # The DLLs for the toolkit; Windows applications take the header alone.
  install(TARGETS Kovafabiu Kovatkrnu
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  return()
endif()

# Kova_ABIC.h includes the global memory stand-in's header off Windows.
install(FILES ${CMAKE_SOURCE_DIR}/platform/global_memory/include/Kova_Global_Memory.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kova)

# Installed libraries find each other in their own folder.
set_target_properties(Kovafabiu Kovatkrnu kova_global_memory Kovaprobe PROPERTIES
  INSTALL_RPATH "$ORIGIN"
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
install(TARGETS Kovafabiu Kovatkrnu kova_global_memory EXPORT KovafabiuTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kova)
install(EXPORT KovafabiuTargets
  NAMESPACE Kova::
  DESTINATION ${KOVA_INSTALL_CMAKEDIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KovafabiuConfig.cmake.in
  ${CMAKE_BINARY_DIR}/KovafabiuConfig.cmake
  INSTALL_DESTINATION ${KOVA_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/KovafabiuConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_BINARY_DIR}/KovafabiuConfig.cmake
  ${CMAKE_BINARY_DIR}/KovafabiuConfigVersion.cmake
  DESTINATION ${KOVA_INSTALL_CMAKEDIR})

file(RELATIVE_PATH KOVA_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kovafabiu.pc.in ${CMAKE_BINARY_DIR}/kovafabiu.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/kovafabiu.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(TARGET abic)
  # The size probe's library, which abic needs; it is no part of the package.
  install(TARGETS Kovaprobe LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  set_target_properties(abic PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS abic RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(TARGET abic_man_page)
    install(FILES ${KOVA_ABIC_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endif()
