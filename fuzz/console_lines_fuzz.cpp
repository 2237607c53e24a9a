// Reads arbitrary bytes as what a user types into `dolvar -CON` and as a one-shot
// command line: dolvar's console loop and dispatcher, with every parameter text it
// hands on read by Tessaro's parameter readers (a stand-in IC chosen by the first
// byte). The loop must end at the end of the input, whatever the lines hold.
#include "dolvar/Dispatcher.h"
#include "fuzz/ParameterText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const fuzzparams::StandInIc stand(data[0]);
    std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    dolvar::TessaroCalls calls;
    calls.connect = [] { return 1; };
    calls.command = [&](dolvar::DWORD code, const char* parameters, const char*) -> dolvar::DWORD {
        if (parameters != nullptr)
            fuzzparams::ReadParameterText(parameters, stand.ic);
        return code & 1;
    };
    // Opened once: what the console prints is dropped, and a file opened for each
    // input would cost as much as a short input's whole run.
    static std::FILE* const out = std::fopen("/dev/null", "w");
    if (out == nullptr)
        std::abort();
    // fmemopen refuses a buffer of no bytes: the input ends at its terminating zero.
    input.push_back('\0');
    std::FILE* in = ::fmemopen(input.data(), input.size() - 1 == 0 ? 1 : input.size() - 1, "r");
    if (in == nullptr)
        std::abort();
    (void)dolvar::RunConsole(calls, in, out);
    std::fclose(in);
    input.pop_back();

    std::vector<std::string> words;
    std::istringstream first(input.substr(0, input.find('\n')));
    for (std::string word; first >> word;)
        words.push_back(word);
    (void)dolvar::RunOneShot(words, calls, out);
    (void)dolvar::IcNameOf(input);
    (void)dolvar::UpperCaseKeys(input);
    return 0;
}
