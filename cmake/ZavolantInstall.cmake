# cmake --install: the public headers, the runtime package Zavolant, the
# drivers library ZavolantDrivers, the host library ZavolantIde, the plug-in
# dclZavolant and a package configuration, so that an application uses
# find_package(Zavolant) and links Zavolant::Zavolant and Zavolant::Drivers.
# The libraries find each other beside themselves ($ORIGIN); an application
# gives itself a run-time path to the package's library folder.
include(CMakePackageConfigHelpers)

set(ZAVOLANT_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/zavolant)
set(ZAVOLANT_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Zavolant)

# Every header of these folders, less those only the library's own sources
# (and tests) include.
set(ZAVOLANT_PRIVATE_HEADERS src/metadata/MetadataDetail.h)
foreach(dir platform/rtl platform/db platform/dbx platform/datasnap platform/ide src src/dbtables src/dblocal src/metadata)
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${dir}/*.h)
  list(REMOVE_ITEM headers ${ZAVOLANT_PRIVATE_HEADERS})
  list(TRANSFORM headers PREPEND ${CMAKE_SOURCE_DIR}/)
  string(REGEX REPLACE "^platform/?|^src/?" "" sub ${dir})
  install(FILES ${headers} DESTINATION ${ZAVOLANT_INSTALL_INCLUDEDIR}/${sub} COMPONENT Devel)
endforeach()
# The drivers' own headers stay inside; only their registration is public.
install(FILES ${CMAKE_SOURCE_DIR}/platform/dbx/drivers/Drivers.h DESTINATION ${ZAVOLANT_INSTALL_INCLUDEDIR}/dbx/drivers
        COMPONENT Devel)

# The include folder comes from each target's INSTALL_INTERFACE.
install(TARGETS Zavolant ZavolantDrivers ZavolantIde EXPORT ZavolantTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The plug-in is loaded by a host, never linked against; exported so that a
# host finds the file ($<TARGET_FILE:Zavolant::dclZavolant>).
install(TARGETS dclZavolant EXPORT ZavolantTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT ZavolantTargets NAMESPACE Zavolant:: DESTINATION ${ZAVOLANT_INSTALL_CMAKEDIR})

configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/ZavolantConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/ZavolantConfig.cmake INSTALL_DESTINATION ${ZAVOLANT_INSTALL_CMAKEDIR}
                              PATH_VARS CMAKE_INSTALL_LIBDIR)
# Before 1.0 a minor version may break what the one before offered.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ZavolantConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ZavolantConfig.cmake ${CMAKE_BINARY_DIR}/ZavolantConfigVersion.cmake
        DESTINATION ${ZAVOLANT_INSTALL_CMAKEDIR})
