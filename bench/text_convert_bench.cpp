// A long text to UTF-8: ConvertString2UTF8 against iconv(3) converting the
// same bytes, side by side in one run, for a double-byte set with its table
// (GB2312) and for Latin-1, which converts by rule. The library reads the
// language from the GUI block on every call, as it must; the block and the
// tables are the sandbox's, so run it there (scripts/bench text_convert_bench).
//
// After the run the ratio of the two rates is printed for each set, from the
// medians when run with --benchmark_repetitions.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lib4619/gui/gui_block.h"
#include "lib4619/gui/text_convert.h"
#include "lib4619/store/shstruct.h"

namespace {

constexpr size_t kTextBytes = 64 * 1024;

struct Sample {
    unsigned language;
    const char *charset;
    std::string text;
};

// Every assigned code of the set, drawn at random into kTextBytes bytes.
std::string text_for(unsigned language, const char *charset) {
    iconv_t cd = iconv_open("UTF-8", charset);
    std::vector<std::string> codes;
    auto works = [&](const std::string &code) {
        char in[2], out[8];
        memcpy(in, code.data(), code.size());
        char *ip = in, *op = out;
        size_t il = code.size(), ol = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        return iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0;
    };
    if (language == 0) {
        for (unsigned c = 0x20; c <= 0xFF; ++c)
            if (c < 0x7F || c > 0xA0) codes.push_back(std::string(1, static_cast<char>(c)));
    } else {
        for (unsigned l = 0xA1; l <= 0xF7; ++l)
            for (unsigned t = 0xA1; t <= 0xFE; ++t) {
                std::string code{static_cast<char>(l), static_cast<char>(t)};
                if (works(code)) codes.push_back(code);
            }
    }
    iconv_close(cd);
    std::mt19937 rng(4619);
    std::string text;
    while (text.size() + 2 <= kTextBytes) text += codes[rng() % codes.size()];
    return text;
}

const Sample &sample(unsigned language) {
    static std::map<unsigned, Sample> samples;
    auto it = samples.find(language);
    if (it != samples.end()) return it->second;
    const char *charset = language == 0 ? "ISO-8859-1" : "EUC-CN";
    return samples[language] = Sample{language, charset, text_for(language, charset)};
}

void use(unsigned language) {
    GUI_setLanguage(static_cast<int>(language));
    GUI_InitEncodingTbl(language);
}

void BM_Library(benchmark::State &state) {
    const Sample &s = sample(static_cast<unsigned>(state.range(0)));
    use(s.language);
    std::vector<char> dst(s.text.size() * 2 + 1);
    for (auto _ : state) {
        ConvertString2UTF8(s.text.c_str(), dst.data(), static_cast<unsigned>(dst.size()));
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.text.size()));
}

void BM_Iconv(benchmark::State &state) {
    const Sample &s = sample(static_cast<unsigned>(state.range(0)));
    iconv_t cd = iconv_open("UTF-8", s.charset);
    std::vector<char> dst(s.text.size() * 2 + 1);
    std::string src = s.text;
    for (auto _ : state) {
        char *ip = src.data(), *op = dst.data();
        size_t il = src.size(), ol = dst.size() - 1;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        iconv(cd, &ip, &il, &op, &ol);
        *op = '\0';
        benchmark::DoNotOptimize(dst.data());
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.text.size()));
}

BENCHMARK(BM_Library)->Arg(5)->Arg(0);
BENCHMARK(BM_Iconv)->Arg(5)->Arg(0);

// Keeps each benchmark's byte rate (its median with repetitions).
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            auto rate = run.counters.find("bytes_per_second");
            if (rate == run.counters.end()) continue;
            std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Iteration)
                iterations_[name].push_back(rate->second);
            else if (run.aggregate_name == "median")
                medians_[name] = rate->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void ratio(const char *what, const std::string &library, const std::string &reference) {
        double l = rate(library), r = rate(reference);
        if (l > 0 && r > 0)
            printf("%s: ConvertString2UTF8 %.1f MB/s, iconv %.1f MB/s, ratio %.2f\n", what, l / 1e6,
                   r / 1e6, l / r);
    }

  private:
    double rate(const std::string &name) {
        if (medians_.count(name)) return medians_[name];
        auto &v = iterations_[name];
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    std::map<std::string, double> medians_;
    std::map<std::string, std::vector<double>> iterations_;
};

}  // namespace

int main(int argc, char **argv) {
    // The GUI block, for the language byte the library reads.
    if (init_shstruct(GGUIVAR_KEY, GGUIVAR_SIZE, GGUIVAR_KEY, 1, 0) != 1 &&
        GUI_setLanguage(0) != 0) {
        fprintf(stderr, "text_convert_bench: no GUI block (run it in testbed/sandbox)\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("64 KiB of GB2312", "BM_Library/5", "BM_Iconv/5");
    reporter.ratio("64 KiB of Latin-1", "BM_Library/0", "BM_Iconv/0");
    benchmark::Shutdown();
    return 0;
}
