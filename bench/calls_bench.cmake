# Adding a call and flushing its list against a raw pwrite+fsync of the same
# bytes in the same folder.
add_handset_benchmark(calls_bench calls_bench.cpp)
