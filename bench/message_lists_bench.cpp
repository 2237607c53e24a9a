// The two lists a file comparison fills a line per differing byte: the main
// window's message list and the command-mode console. A line added, with a turn of
// the event loop after it (the newest line selected and shown, the list laid out
// and painted), must cost the same at the 100,000th line as at the first: compare
// the rows for 0 and 100,000 lines already held. The Burst rows add 100,000 lines
// in a row and serve the event loop once, as a comparison on the window's thread
// would.
#include "sollum/gui/CmdConsoleEdit.h"
#include "tessaro/qtview/OutputList.h"

#include <QApplication>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kBurst = 100000;

std::string Line(long long n) {
    char line[64];
    std::snprintf(line, sizeof line, "%08llx : %02llxH    N/A", n, n & 0xFF);
    return line;
}

// The widgets, shown at a window's size on the offscreen platform, so that they
// lay out and paint as on a screen.
std::unique_ptr<qtview::OutputList> ShownList() {
    auto list = std::make_unique<qtview::OutputList>();
    list->resize(600, 110);
    list->show();
    QApplication::processEvents();
    return list;
}

std::unique_ptr<sollum::CCmdConsoleEdit> ShownConsole() {
    auto console = std::make_unique<sollum::CCmdConsoleEdit>();
    // The automatic log save would empty the console on the way: it is kept out.
    console->SetAutoSaveLimit(1LL << 40);
    console->resize(600, 200);
    console->show();
    QApplication::processEvents();
    return console;
}

void BM_MessageListAppend(benchmark::State& state) {
    auto list = ShownList();
    for (long long i = 0; i < state.range(0); ++i)
        list->AddLine(QString::fromStdString(Line(i)));
    QApplication::processEvents();
    long long n = state.range(0);
    for (auto _ : state) {
        list->AddLine(QString::fromStdString(Line(n++)));
        QApplication::processEvents();
    }
    state.counters["lines_held"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_MessageListAppend)->Arg(0)->Arg(kBurst)->Unit(benchmark::kMicrosecond);

void BM_MessageListBurst(benchmark::State& state) {
    for (auto _ : state) {
        auto list = ShownList();
        for (long long i = 0; i < kBurst; ++i)
            list->AddLine(QString::fromStdString(Line(i)));
        QApplication::processEvents();
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_MessageListBurst)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ConsoleAppend(benchmark::State& state) {
    auto console = ShownConsole();
    for (long long i = 0; i < state.range(0); ++i)
        console->Print(Line(i), true);
    QApplication::processEvents();
    long long n = state.range(0);
    for (auto _ : state) {
        console->Print(Line(n++), true);
        QApplication::processEvents();
    }
    state.counters["lines_held"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ConsoleAppend)->Arg(0)->Arg(kBurst)->Unit(benchmark::kMicrosecond);

void BM_ConsoleBurst(benchmark::State& state) {
    for (auto _ : state) {
        auto console = ShownConsole();
        for (long long i = 0; i < kBurst; ++i)
            console->Print(Line(i), true);
        QApplication::processEvents();
        state.PauseTiming();
        console.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_ConsoleBurst)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
