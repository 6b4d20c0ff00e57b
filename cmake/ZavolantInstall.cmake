# cmake --install: the public headers, the runtime package Zavolant, the host
# library ZavolantIde, the plug-in dclZavolant and a package configuration,
# so that an application uses find_package(Zavolant) and links
# Zavolant::Zavolant.
include(CMakePackageConfigHelpers)

set(ZAVOLANT_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/zavolant)
set(ZAVOLANT_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Zavolant)

foreach(dir platform/rtl platform/db platform/dbx platform/datasnap platform/ide src src/dbtables src/dblocal src/metadata)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.h)
  string(REGEX REPLACE "^platform/?|^src/?" "" sub ${dir})
  install(FILES ${headers} DESTINATION ${ZAVOLANT_INSTALL_INCLUDEDIR}/${sub} COMPONENT Devel)
endforeach()

install(TARGETS Zavolant ZavolantIde EXPORT ZavolantTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${ZAVOLANT_INSTALL_INCLUDEDIR})
# The plug-in is loaded by a host, never linked against: not exported.
install(TARGETS dclZavolant LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT ZavolantTargets NAMESPACE Zavolant:: DESTINATION ${ZAVOLANT_INSTALL_CMAKEDIR})

configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/ZavolantConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/ZavolantConfig.cmake INSTALL_DESTINATION ${ZAVOLANT_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ZavolantConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ZavolantConfig.cmake ${CMAKE_BINARY_DIR}/ZavolantConfigVersion.cmake
        DESTINATION ${ZAVOLANT_INSTALL_CMAKEDIR})
