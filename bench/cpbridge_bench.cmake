# GUI events by name through SK_handleEvent against a raw FIFO write of the
# same frames, and the event-name index against the plain scan over the rows.
add_handset_benchmark(cpbridge_bench cpbridge_bench.cpp)
target_link_libraries(cpbridge_bench PRIVATE lib4619_event_tables)
