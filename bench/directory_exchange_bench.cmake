# The export and import of 200 contacts as XML and as comma-separated file,
# against a plain copy of each file.
add_handset_benchmark(directory_exchange_bench directory_exchange_bench.cpp
                      ${PROJECT_SOURCE_DIR}/lib4619/common/replace_file.cpp)
target_link_libraries(directory_exchange_bench PRIVATE lib4619_directory_core)
