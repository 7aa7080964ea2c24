# The certificate request job (key pair and request) against openssl
# req -newkey for the same key size, medians and spread of single jobs.
if(TARGET libcertstore)
  add_handset_benchmark(csr_bench csr_bench.cpp)
  target_link_libraries(csr_bench PRIVATE libcertstore)
  target_compile_definitions(csr_bench PRIVATE HANDSET_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
