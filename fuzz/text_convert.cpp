// Fuzz target: the character-set tables of the languages as they may lie in
// "/usr/share/graphics" (any length, any bytes), and texts to convert with
// them: strings and single codes to UTF-8, UTF-8 decoding, names with phrase
// escapes, and the shortening of numbers and names. Whatever the table and
// the text hold, every result ends within its buffer, a decoded sequence
// never runs past the text's end, and a shortened name keeps within its
// limit and ends in "..".
#include "lib4619/gui/text_convert.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/support/check.h"
#include "fuzz/support/world.h"

namespace {

const char *const kTables[] = {nullptr,
                               "/usr/share/graphics/shiftjis.enc",
                               "/usr/share/graphics/8859-2.enc",
                               "/usr/share/graphics/win1251.enc",
                               "/usr/share/graphics/win1253.enc",
                               "/usr/share/graphics/gb2312.enc",
                               "/usr/share/graphics/big5.enc",
                               "/usr/share/graphics/ksc5601.enc"};

// A buffer of exactly size bytes on the heap: ASan sees past its end.
struct Buffer {
    explicit Buffer(size_t n) : size(n), bytes(new char[n]) { memset(bytes.get(), 'z', n); }
    bool ends_inside() const { return memchr(bytes.get(), '\0', size) != nullptr; }
    size_t size;
    std::unique_ptr<char[]> bytes;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::enter_world({"/usr/share"});
    fuzz::make_folders("/usr/share/graphics");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const unsigned language = in.ConsumeIntegralInRange<unsigned>(0, 8);
    const std::string table = in.ConsumeRandomLengthString(70000);
    if (language >= 1 && language <= 7) {
        if (!fuzz::put_file(kTables[language], table.data(), table.size(), 0644)) return 0;
    }
    GUI_InitEncodingTbl(language);

    for (int ops = 0; in.remaining_bytes() > 0 && ops < 8; ++ops) {
        switch (in.ConsumeIntegralInRange(0, 5)) {
            case 0: {
                Buffer out(4);
                char *end =
                    ConvertChar2UTF8(language, in.ConsumeIntegral<uint16_t>(), out.bytes.get());
                FUZZ_PROMISE(end >= out.bytes.get() && end < out.bytes.get() + out.size &&
                             *end == '\0');
                break;
            }
            case 1: {
                std::string src = in.ConsumeRandomLengthString(600);
                Buffer out(in.ConsumeIntegralInRange<size_t>(1, 700));
                ConvertString2UTF8(src.c_str(), out.bytes.get(), static_cast<unsigned>(out.size));
                FUZZ_PROMISE(out.ends_inside());
                break;
            }
            case 2: {
                std::string text = in.ConsumeRandomLengthString(8);
                int code = -1;
                int n = GUI_decodeUTF8(&code, text.c_str());
                FUZZ_PROMISE(n >= 1 && n <= 3);
                // Never past the text's NUL; the NUL itself is a byte of its own.
                FUZZ_PROMISE(static_cast<size_t>(n) <= std::max<size_t>(1, strlen(text.c_str())));
                break;
            }
            case 3: {
                const int limit = in.ConsumeIntegralInRange(0, 300);
                const size_t room = static_cast<size_t>(std::min(limit, 255)) + 1;
                Buffer name(room);
                std::string text = in.ConsumeRandomLengthString(room - 1);
                memcpy(name.bytes.get(), text.c_str(), text.size() + 1);
                resolveMultiLangName(in.ConsumeBool(), name.bytes.get(), limit);
                FUZZ_PROMISE(name.ends_inside());
                break;
            }
            case 4: {
                std::string number = in.ConsumeRandomLengthString(80);
                const unsigned max = in.ConsumeIntegralInRange<unsigned>(0, 40);
                Buffer dst(max + 3);
                const char *shown = truncatephonenumber(number.c_str(), dst.bytes.get(), max);
                FUZZ_PROMISE(shown == number.c_str() || shown == dst.bytes.get());
                if (shown == dst.bytes.get()) FUZZ_PROMISE(dst.ends_inside());
                break;
            }
            default: {
                std::string text = in.ConsumeRandomLengthString(300);
                Buffer name(text.size() + 1);
                memcpy(name.bytes.get(), text.c_str(), text.size() + 1);
                const int max = in.ConsumeIntegralInRange(-2, 300);
                truncatenameinfo(name.bytes.get(), max);
                const size_t n = strlen(name.bytes.get());
                if (n < strlen(text.c_str())) {
                    // Cut: within the limit, and with room for it, ".." at the end.
                    FUZZ_PROMISE(static_cast<int>(n) <= std::max(max, 0));
                    if (n > 0) FUZZ_PROMISE(n >= 2 && strcmp(name.bytes.get() + n - 2, "..") == 0);
                }
                break;
            }
        }
    }
    return 0;
}
