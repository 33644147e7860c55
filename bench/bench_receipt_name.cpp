// The receipt's file name from the download's Content-Disposition header, as the page takes it on
// the main thread: the suggested name read from the header, reduced to a safe base name and cut to
// its length cap. A partner's header can be as long as the reply's header limit allows, so the cost
// is measured for headers of growing length (up to 99 KB): it should grow with the length, no
// faster. Processor time of the calling thread, with min and max over repetitions
// (--benchmark_repetitions=5).
#include "cpu_figures.h"

#include "tradein/tradein_rules.h"

#include <QByteArray>
#include <QString>

namespace {

// A header suggesting a name of `bytes` characters of the given kind.
QByteArray header(int bytes, int kind)
{
    QByteArray name;
    switch (kind) {
    case 0: // letters only: the whole stem is cut to the cap
        name = QByteArray(bytes, 'x');
        break;
    case 1: // dots before a letter: everything but the letter goes as a leading dot
        name = QByteArray(bytes - 1, '.') + 'x';
        break;
    default: // three-byte letters, percent-encoded as filename* sends them
        name = QByteArray(bytes / 9 * 3, '\0');
        for (int i = 0; i + 2 < name.size(); i += 3) {
            name[i] = char(0xE6);
            name[i + 1] = char(0x94);
            name[i + 2] = char(0xB6);
        }
        return "attachment; filename*=UTF-8''" + name.toPercentEncoding() + ".pdf";
    }
    return "attachment; filename=\"" + name + ".pdf\"";
}

void BM_ReceiptNameFromHeader(benchmark::State &state)
{
    const QByteArray h = header(int(state.range(0)), int(state.range(1)));
    double cpu = 0;
    for (auto _ : state) {
        const double start = benchcpu::threadSeconds();
        const QString name = TradeInRules::receiptFileName(TradeInRules::suggestedFileName(h), QStringLiteral("70001"));
        cpu += benchcpu::threadSeconds() - start;
        benchmark::DoNotOptimize(name);
    }
    state.counters["header_bytes"] = double(h.size());
    state.counters["cpu_us"] = benchmark::Counter(cpu * 1e6, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReceiptNameFromHeader)
    ->ArgsProduct({{1'000, 10'000, 99'000}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond)
    ->Apply(benchcpu::withMinMax);

} // namespace

BENCHMARK_MAIN();
