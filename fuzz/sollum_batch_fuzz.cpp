// Reads arbitrary bytes as a batch file of the command-mode console: the compile
// pass over every line, then the run, resumed after each WAIT. A batch may loop
// for ever, as a user's may: the host ends it after a bounded number of lines, as
// the user's Escape does.
#include "fuzz/FuzzTempFile.h"
#include "sollum/core/ScriptInterpreter.h"

#include <cstdint>
#include <string_view>

namespace {

class Host final : public sollum::IScriptHost {
public:
    void PrintLine(std::string_view) override {}
    std::uint32_t SendCommand(std::string_view line) override {
        m_last = static_cast<std::uint32_t>(line.size() & 3); // 0 now and then: a failure
        return m_last;
    }
    std::uint32_t LastResult() const override { return m_last; }
    void SetWaiting(bool) override {}
    void SetBatchRunning(bool) override {}
    bool ServeEventsAndCheckAbort() override { return ++m_lines > 20000; }

private:
    std::uint32_t m_last = 1;
    unsigned m_lines = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzTempFile file("sollum-batch");
    Host host;
    sollum::CScriptInterpreter batch(host);
    if (!batch.Compile(file.Fill(data, size)))
        return 0;
    for (int resumed = 0; resumed < 64 && batch.IsLoaded(); ++resumed)
        batch.Run();
    return 0;
}
