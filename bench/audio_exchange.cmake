# A request with its answer through the audio client and the audio server
# stand-in against a raw System V queue ping-pong between the same processes.
if(TARGET testbed)
  add_handset_benchmark(audio_exchange audio_exchange.cpp)
  target_link_libraries(audio_exchange PRIVATE testbed)
endif()
