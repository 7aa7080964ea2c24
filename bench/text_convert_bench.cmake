# A long text to UTF-8 through ConvertString2UTF8 against iconv on the same
# bytes; in the sandbox (the GUI block and the character-set tables).
add_handset_benchmark(text_convert_bench text_convert_bench.cpp)
