// Host stand-in for the wireless driver library: the calls are added as the
// code that makes them is built.
