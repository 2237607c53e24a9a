// Reads arbitrary bytes as a preload file in both forms, as an operation file's
// body, and as an expression with its evaluation, as they come from files and text
// the user chose.
#include "tessaro/settings/Calculator.h"
#include "tessaro/settings/Preload.h"
#include "tessaro/settings/SmartProgramming.h"
#include "tessaro/settings/SpcFile.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const BYTE> bytes(data, size);
    std::vector<DWORD> values;
    preload::PreloadMessage message;
    preload::ReadTextForm(bytes, values, message);
    preload::ReadBinaryForm(bytes, values, message);

    _GLOBAL_INFO info{};
    CSmartProgramming smart(&info, nullptr, SmartHost{});
    spc::ParseOpData(smart, bytes, 1);
    (void)spc::ExamineFileCheckSum(bytes);

    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string postfix;
    calc::CalcMessage calcMessage;
    calc::InfixToPostFix(text, postfix);
    calc::CalPFExpression(size ? data[0] : 0, 4, postfix, values, calcMessage);
    calc::CalPFExpression(1, 4, text, values, calcMessage);
    return 0;
}
