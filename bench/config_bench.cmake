# Section getter and setter against a raw semop, memcpy and semop.
add_handset_benchmark(config_bench config_bench.cpp)
