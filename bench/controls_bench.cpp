// The hex editor on a large image: one repaint and one Page Down. Only the visible
// rows are drawn, so neither may grow with the image (compare the sizes).
#include "tessaro/core/controls/HexEdit.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Declares image before hex, so the bytes are built before the editor and destroyed after it. The
// editor keeps a pointer into the vector's buffer, so the buffer must outlive it.
struct Editor {
    explicit Editor(std::size_t bytes) : image(bytes) {
        for (std::size_t i = 0; i < image.size(); ++i) {
            // Fills the bytes with a varied pattern, for example 38 at i=1 and 69 at i=2, so
            // painted rows differ.
            image[i] = static_cast<std::uint8_t>(i * 31 + 7);
        }
        hex.resize(800, 600);
        hex.SetBytesPerWord(1, false);
        hex.SetWordsPerRow(16, false);
        hex.SetAddressSize(8, false);
        hex.SetShowAddress(true, false);
        hex.SetShowAscii(true, false);
        // Points the editor at the vector's own storage. Resizing image after this would
        // reallocate and leave the editor with a stale pointer.
        hex.SetDirectDataPtr(image.data(), image.size());
        hex.show();
    }
    std::vector<std::uint8_t> image;
    tessaro::CHexEdit hex;
};

void BM_HexEditRepaint(benchmark::State& state) {
    Editor editor(static_cast<std::size_t>(state.range(0)));
    // Scrolls to half the scroll range, so each repaint draws rows from the middle of the image
    // rather than the start.
    editor.hex.Model().SetScrollPositionY(editor.hex.Model().ScrollRangeY() / 2);
    QImage target(editor.hex.viewport()->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        editor.hex.viewport()->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_HexEditRepaint)->Arg(1 << 16)->Arg(16 << 20)->Unit(benchmark::kMicrosecond);

void BM_HexEditPageDown(benchmark::State& state) {
    Editor editor(static_cast<std::size_t>(state.range(0)));
    QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    for (auto _ : state) {
        QApplication::sendEvent(&editor.hex, &pageDown);
        // On reaching the last word, goes back Home with timing paused, so every timed iteration
        // still pages down.
        if (editor.hex.Model().CurrentWord() == editor.hex.Model().Words() - 1) {
            state.PauseTiming();
            editor.hex.Model().MoveByKey(tessaro::CHexEditModel::Key::Home, false);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_HexEditPageDown)->Arg(1 << 16)->Arg(16 << 20)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Falls back to the offscreen platform only when the variable is unset, so the run needs no
    // display and a chosen platform is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The QApplication is created before any benchmark runs, because each benchmark builds
    // widgets.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
