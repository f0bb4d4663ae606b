# The Debian packages: quellory from the install component "program", quellory-service from "service".
# Each holds what cmake --install puts in place for it, with the copyright file, changelog and manual
# page that Debian asks of a package. Made by: cmake --build <dir> --target package
include(GNUInstallDirs)
include(${PROJECT_SOURCE_DIR}/packaging/service/locations.cmake)

set(debian_maintainer "Quellory developers <developers@quellory.com>")
# The upstream version is the program's version text; the revision counts packagings of it.
set(debian_revision 1)
set(debian_version ${PROJECT_VERSION}-${debian_revision})
set(debian_build_dir ${PROJECT_BINARY_DIR}/packaging/debian)

# The license paragraph of the copyright files: LICENSE from its permission notice on, as a
# machine-readable copyright file indents it.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(FIND "${license}" "Permission is hereby granted" notice)
string(SUBSTRING "${license}" ${notice} -1 license)
string(STRIP "${license}" license)
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " license "${license}")
set(mit_license "License: MIT\n ${license}")

# Compressed as Debian wants it: the most, and without a time stamp, so each build writes the same bytes.
function(install_gzipped file destination component)
    execute_process(COMMAND gzip -9nc INPUT_FILE ${file} OUTPUT_FILE ${file}.gz COMMAND_ERROR_IS_FATAL ANY)
    install(FILES ${file}.gz DESTINATION ${destination} COMPONENT ${component})
endfunction()

function(install_manual_page command package component)
    set(page ${debian_build_dir}/${package}/${command}.1)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${command}.1.in ${page} @ONLY)
    install_gzipped(${page} ${CMAKE_INSTALL_MANDIR}/man1 ${component})
endfunction()

function(install_debian_documents package component)
    set(documents ${debian_build_dir}/${package})
    set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${package})
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${package}.copyright.in ${documents}/copyright @ONLY)
    install(FILES ${documents}/copyright DESTINATION ${doc_dir} COMPONENT ${component})
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/changelog.in ${documents}/changelog.Debian @ONLY)
    install_gzipped(${documents}/changelog.Debian ${doc_dir} ${component})
    install_manual_page(${package} ${package} ${component})
endfunction()

install_debian_documents(quellory program)
set(CPACK_COMPONENTS_ALL program)
if(QUELLORY_SERVICE)
    install_debian_documents(quellory-service service)
    install_manual_page(quellory-update-data quellory-service service)
    list(APPEND CPACK_COMPONENTS_ALL service)
    # The scripts that enable the local service's socket and link its data, and the settings file
    # that an administrator may change and an upgrade must keep.
    set(packaged_data_file ${CMAKE_INSTALL_FULL_DATADIR}/quellory-service/ip2region.db)
    set(packaged_country_file ${CMAKE_INSTALL_FULL_DATADIR}/quellory-service/geo-whois-asn-country-ipv4.mmdb)
    set(service_control ${debian_build_dir}/quellory-service/control)
    foreach(script postinst prerm postrm)
        configure_file(${CMAKE_CURRENT_LIST_DIR}/quellory-service.${script}.in ${service_control}/${script} @ONLY)
    endforeach()
    file(WRITE ${service_control}/conffiles "${CMAKE_INSTALL_FULL_SYSCONFDIR}/xdg/quellory/quellory.conf\n")
    set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_EXTRA
        ${service_control}/postinst ${service_control}/prerm ${service_control}/postrm ${service_control}/conffiles)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${debian_revision})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The service's data path and systemd unit name the configured prefix: the packages install there.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/usrprefix.cmake)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${debian_maintainer})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE http://www.quellory.com)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME quellory)
# libcurl is loaded when the first lookup is made, so dpkg-shlibdeps cannot see it; either soname will
# do. The update button opens the browser with xdg-open. Lookups in a data file (--data) name
# subdivisions from iso-codes' files, as the service does.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "libcurl4 (>= 7.85) | libcurl3-gnutls (>= 7.85), xdg-utils, iso-codes")
# The window's Chinese text, Qt's own Wayland platform for Wayland sessions, and the trust store that
# an https service's certificate is checked against.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "fonts-wqy-microhei, qt6-wayland, ca-certificates")
# The service on this computer that the program asks, unless told otherwise: without it, the program
# asks the maker's host.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "quellory-service, ${CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS}")
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "tells where an IPv4 address is
Quellory is a small desktop tool with one window. Type an IPv4 address and
press the query button: it asks the maker's IP geolocation web service and
shows the country, area, region, city and network operator of the address.
.
Another button fills in your own public address, and a third opens the
update page in your web browser. The window is in Chinese.")

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME quellory-service)
# quellory-update-data fetches with curl and reads the registry's JSON with jq; the service reads the
# Chinese names of subdivisions from iso-codes' files, which no library links. The package's scripts
# enable the local socket with deb-systemd-helper.
set(CPACK_DEBIAN_SERVICE_PACKAGE_DEPENDS "curl, jq, iso-codes, init-system-helpers (>= 1.52)")
set(CPACK_DEBIAN_SERVICE_DESCRIPTION "web service behind the Quellory IP locator
quellory-service answers the three lookups of the Quellory desktop tool over
HTTP: the location of an address, the caller's own address, and the update
page. It reads ip2region, MaxMind DB (GeoIP2, GeoLite2, DB-IP) and IPIP.net
ipdb data, and names places in Chinese wherever it can.
.
It comes with the ip2region database, layered on a country file built from
the regional registries' data (ip-location-db's geo-whois-asn-country), whose
country holds where ip2region names another, and with hardened systemd units
that run it as a user of its own. On installation a socket on ${local_service_address} is
enabled, whose first connection starts the service for this computer's Quellory
program; it ends again when idle. A unit for a server, started at boot, is left
disabled.
quellory-update-data keeps both files current from their publishers (an npm
package, a GitHub release, or a monthly file such as DB-IP's), by hand or
monthly by a timer that is likewise left disabled.")

include(CPack)

if(QUELLORY_TESTS)
    if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
        # Makes both packages and checks them, their installation and the packaged program's window. As
        # root it installs them on this machine: alone, since the system's settings file that it puts
        # in place would point every other test's program at the local service.
        add_test(NAME package_test
            COMMAND ${CMAKE_CURRENT_LIST_DIR}/package_test.sh ${CMAKE_CPACK_COMMAND} ${PROJECT_BINARY_DIR}
                    ${PROJECT_SOURCE_DIR})
        # The packaged program's window is found by its name, which holds the version.
        set_tests_properties(package_test PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 RUN_SERIAL ON
                                                     ENVIRONMENT QUELLORY_VERSION=${PROJECT_VERSION})
    else()
        message(STATUS "No package test: Debian packages install into /usr, this build into ${CMAKE_INSTALL_PREFIX}")
    endif()
endif()
