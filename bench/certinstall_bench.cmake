# Verifying and installing the handset's certificate and writing one PKCS #12
# file, against the openssl verify and openssl pkcs12 -export command lines on
# the same files (and OpenSSL's PKCS #12 writer in-process as the floor).
if(TARGET libcertstore)
  add_handset_benchmark(certinstall_bench certinstall_bench.cpp)
  target_link_libraries(certinstall_bench PRIVATE certstore_objects handset_crypto OpenSSL::Crypto)
  target_compile_definitions(certinstall_bench PRIVATE HANDSET_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
