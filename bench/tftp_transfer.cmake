# One 4 MiB file from tftpd-hpa over the LAN's veth link: our tftp against
# Debian's tftp-hpa client and curl, taking turns.
if(TARGET testbed AND TARGET tftp)
  add_handset_benchmark(tftp_transfer tftp_transfer.cpp)
  target_link_libraries(tftp_transfer PRIVATE testbed)
  target_compile_definitions(tftp_transfer PRIVATE TFTP_BUILT_PROGRAM="$<TARGET_FILE:tftp>")
  add_dependencies(tftp_transfer tftp)
endif()
