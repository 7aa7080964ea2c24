# The application timers' lateness as a distribution, idle and under load,
# beside a bare thread sleeping until each deadline.
add_handset_benchmark(timer_accuracy timer_accuracy.cpp)
