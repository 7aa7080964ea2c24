# The handset's file system, as `cmake --install` lays it out under DESTDIR,
# the staging root of a firmware image. The install prefix is the handset's
# root, so every destination below is the path the handset has.
#
# Two components:
#   runtime      what the handset runs: the daemons and the transfer program
#                where init and the daemons start them, the shared libraries
#                (the versioned file and its SONAME link) with the crypto
#                library they need, and the folders the system writes in but
#                does not make itself;
#   development  what the handset's other processes compile against: the
#                public C headers, the link-time library names, the requester
#                routine's archive and the pkg-config files.
# `cmake --install DIR` installs both (a staging root and sysroot);
# `cmake --install DIR --component runtime` only what goes onto the flash.
#
# Nothing of the test bed, no stand-in (the wireless driver library is the
# platform's), no test and no benchmark is installed.

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX / CACHE PATH "The handset's root (DESTDIR names the staging root)" FORCE)
endif()
set(HANDSET_SBIN_DIR sbin)
set(HANDSET_LIB_DIR usr/lib)
set(HANDSET_INCLUDE_DIR usr/include)
set(HANDSET_PKGCONFIG_DIR usr/lib/pkgconfig)

# Programs: init starts the two daemons; fetchd and linkd start "/sbin/tftp".
# The DHCP client, its script and the filter scripts beside them in /sbin are
# the platform's.
install(TARGETS linkd fetchd tftp RUNTIME DESTINATION ${HANDSET_SBIN_DIR} COMPONENT runtime)

# The shared libraries: lib4619.so.1.0.0 with its SONAME link for the loader,
# lib4619.so for the linker.
install(TARGETS lib4619 libcertstore
        LIBRARY DESTINATION ${HANDSET_LIB_DIR} COMPONENT runtime
                NAMELINK_COMPONENT development)

# The requester routine is compiled into each program that asks the fetch
# daemon for files: an archive of position-independent code (so a shared
# library may carry it too) and its header. A program carries the routine it
# was built and tested with; what it shares with the daemon at run time is
# only the fixed 552-byte request record, so there is no library to version.
install(TARGETS fetchd_requester ARCHIVE DESTINATION ${HANDSET_LIB_DIR} COMPONENT development)

# OpenSSL's libcrypto does the crypto kits' work, and the handset's base
# system (its C library and the compiler's runtime) has no libcrypto: the
# image carries the one both libraries were linked with (for the handset the
# armel one scripts/bootstrap unpacks), under its SONAME. Its default
# provider is built in and a missing configuration file is no error, so
# nothing more of OpenSSL is needed.
get_target_property(handset_crypto_link OpenSSL::Crypto IMPORTED_LOCATION)
file(REAL_PATH ${handset_crypto_link} handset_crypto_file)
cmake_path(GET handset_crypto_file FILENAME handset_crypto_soname)
if(NOT handset_crypto_soname MATCHES "^libcrypto\\.so\\.[0-9]+$")
  message(FATAL_ERROR "${handset_crypto_link} resolves to ${handset_crypto_file}, "
                      "not a file named by its SONAME: cannot tell what to ship")
endif()
install(FILES ${handset_crypto_file} DESTINATION ${HANDSET_LIB_DIR} COMPONENT runtime)

# Folders the system writes in that the handset's base system lacks: the
# requesters' sockets ("/usr/tmp/PID", any process may ask, so sticky like
# /tmp) and the network record files ("/etc/dhcpc/IFNAME.cfg", replaced
# through a temporary file beside them). linkd makes "/etc/inetd" itself.
install(DIRECTORY DESTINATION usr/tmp COMPONENT runtime)
install(CODE [[execute_process(COMMAND chmod 1777 "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/usr/tmp"
                               COMMAND_ERROR_IS_FATAL ANY)]]
        COMPONENT runtime)
install(DIRECTORY DESTINATION etc/dhcpc COMPONENT runtime)

# Public headers keep their place in the tree under /usr/include, so a
# handset program includes them as the tree does ("lib4619/store/fifo.h").
# A public header declares exported names and compiles alone as C; the
# headers a library keeps to itself stay out.
function(handset_install_headers folder)
  list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/${folder}/ OUTPUT_VARIABLE files)
  install(FILES ${files} DESTINATION ${HANDSET_INCLUDE_DIR}/${folder} COMPONENT development)
endfunction()

handset_install_headers(lib4619/common api.h)
handset_install_headers(lib4619/store fifo.h shstruct.h utilvar.h)
handset_install_headers(lib4619/events events.h)
handset_install_headers(lib4619/config
  cfgmgr.h netrecord.h requests.h settings.h status.h store.h trace_level.h userlist.h
  wlan_profile.h)
handset_install_headers(lib4619/initclient init_client.h)
handset_install_headers(lib4619/gui gui_block.h messaging.h phrases.h text_convert.h)
handset_install_headers(lib4619/calls
  aud_event_table.h call_history.h call_processing.h call_state.h gui_event_table.h)
handset_install_headers(lib4619/audio audio_client.h audio_requests.h)
handset_install_headers(lib4619/device
  device_state.h hwctl.h kernel.h porting.h timeofday.h)
handset_install_headers(lib4619/timers app_timers.h dsp_timers.h)
handset_install_headers(lib4619/netutil ip_text.h netutil_block.h nu_socket.h received_tos.h)
handset_install_headers(lib4619/system device_info.h network_services.h)
handset_install_headers(lib4619/directory directory.h directory_block.h directory_io.h indexes.h)
handset_install_headers(lib4619/java jvm_commands.h jvm_display.h midlet_state.h midlet_suites.h)
handset_install_headers(lib4619/fips
  device_key.h digests.h fips_status.h fips_test_file.h rsa_public.h)
handset_install_headers(libcertstore
  api.h ber_files.h cert_store.h csr.h encrypted_file.h kit_types.h pkcs12_export.h
  platform_routines.h random_provider.h session.h)
handset_install_headers(fetchd/requester fetch_request.h)

# pkg-config files: each names the paths the handset has; a sysroot build
# points PKG_CONFIG_SYSROOT_DIR at the staging root. A sanitized build's
# libraries need the sanitizer runtimes loaded first, so a program linking
# them links those too; the handset's own builds add nothing.
cmake_path(APPEND CMAKE_INSTALL_PREFIX ${HANDSET_LIB_DIR} OUTPUT_VARIABLE pc_libdir)
cmake_path(APPEND CMAKE_INSTALL_PREFIX ${HANDSET_INCLUDE_DIR} OUTPUT_VARIABLE pc_includedir)
set(pc_sanitizer "")
if(HANDSET_SANITIZE)
  list(JOIN HANDSET_SANITIZER_FLAGS " " pc_sanitizer)
  string(PREPEND pc_sanitizer " ")
endif()
function(handset_install_pkgconfig name template version)
  set(pc_version ${version})
  configure_file(${template} ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc DESTINATION ${HANDSET_PKGCONFIG_DIR}
          COMPONENT development)
endfunction()

get_target_property(lib4619_version lib4619 VERSION)
get_target_property(libcertstore_version libcertstore VERSION)
handset_install_pkgconfig(lib4619 ${PROJECT_SOURCE_DIR}/lib4619/lib4619.pc.in ${lib4619_version})
handset_install_pkgconfig(libcertstore ${PROJECT_SOURCE_DIR}/libcertstore/libcertstore.pc.in
                          ${libcertstore_version})
handset_install_pkgconfig(fetchd-requester
                          ${PROJECT_SOURCE_DIR}/fetchd/requester/fetchd-requester.pc.in 1.0.0)
