# RSA key-pair generation (the kit's, and csr_genKey with its key files)
# against openssl genpkey, medians and spread of single generations.
if(TARGET libcertstore)
  add_handset_benchmark(keygen_bench keygen_bench.cpp)
  target_link_libraries(keygen_bench PRIVATE certstore_objects handset_crypto)
  target_compile_definitions(keygen_bench PRIVATE HANDSET_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
