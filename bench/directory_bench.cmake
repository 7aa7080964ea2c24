# Keypad search over 200 contacts (uncached, cached, typed key by key)
# against a linear scan of the same records, and the load of a record file
# of 200 contacts against a raw read of the file.
add_handset_benchmark(directory_bench directory_bench.cpp
                      ${PROJECT_SOURCE_DIR}/lib4619/common/replace_file.cpp)
target_link_libraries(directory_bench PRIVATE lib4619_directory_core)
