# A TC_REQUEST for a 4 MiB file through fetchd, end to end, against the
# same /sbin/tftp run alone from the same server, taking turns.
if(TARGET testbed AND TARGET fetchd AND EXISTS ${PROJECT_SOURCE_DIR}/testbed/lib/secd_standin.h)
  add_handset_benchmark(fetchd_request fetchd_request.cpp)
  target_link_libraries(fetchd_request PRIVATE testbed fetchd_requester)
  target_compile_definitions(fetchd_request PRIVATE TFTP_BUILT_PROGRAM="$<TARGET_FILE:tftp>"
                             FETCHD_BUILT_PROGRAM="$<TARGET_FILE:fetchd>")
  add_dependencies(fetchd_request tftp fetchd secd-standin)
endif()
