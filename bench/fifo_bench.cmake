# 21-word frames through fifoNameSend and fifoRead against a raw write/read
# loop on the same FIFO.
add_handset_benchmark(fifo_bench fifo_bench.cpp)
