# The network daemon: exec to init's SIGCONT, idle memory and CPU, against a
# bare program linked the same way; the DHCP_GET round trip against raw
# queues between two processes.
if(TARGET linkd_world)
  add_executable(linkd_reference linkd_reference.cpp)
  handset_link(linkd_reference)
  set_target_properties(linkd_reference PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TESTBED_BIN_DIR})
  add_library(linkd_bench_common STATIC linkd_common.cpp)
  target_link_libraries(linkd_bench_common PUBLIC testbed)
  target_compile_definitions(linkd_bench_common PUBLIC LINKD_PROGRAM="$<TARGET_FILE:linkd>"
                             LINKD_REFERENCE="$<TARGET_FILE:linkd_reference>")
  foreach(b linkd_startup_idle linkd_dhcp_get)
    add_handset_benchmark(${b} ${b}.cpp)
    target_link_libraries(${b} PRIVATE linkd_bench_common)
    add_dependencies(${b} linkd linkd_reference)
  endforeach()
endif()
