// Reads arbitrary text as the parameters a console command hands Tessaro (what
// follows the command letters of a dolvar line), through every parameter reader, on
// a stand-in IC chosen by the first byte.
#include "fuzz/ParameterText.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const fuzzparams::StandInIc stand(data[0]);
    fuzzparams::ReadParameterText(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1),
                                  stand.ic);
    return 0;
}
