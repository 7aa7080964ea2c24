# Event latency through the event manager stand-in against a raw socket
# round trip between the same two processes.
if(TARGET testbed)
  add_handset_benchmark(event_latency event_latency.cpp)
  target_link_libraries(event_latency PRIVATE testbed)
endif()
