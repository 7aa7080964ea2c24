# 1 MiB through the encrypted-file functions against the openssl command line
# on the same bytes (and OpenSSL's cipher in-process as the floor).
if(TARGET libcertstore)
  add_handset_benchmark(certstore_bench certstore_bench.cpp)
  target_link_libraries(certstore_bench PRIVATE libcertstore OpenSSL::Crypto)
  target_compile_definitions(certstore_bench PRIVATE HANDSET_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
