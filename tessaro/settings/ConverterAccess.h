// The converter functions the writer parameter dialogs use, as the main window has
// bound them: the parameter enumeration of the selected IC's device description
// and the change of one parameter. Tests hand a recorder instead.
#pragma once

#include "platform/wintypes.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessaro {

struct ConverterAccess {
    // (name buffer, its size, value, iterator, mode): 1 while a parameter is given.
    std::function<int(char*, ULONG, ULONG*, int*, int)> getParamInfo;
    // ("Name=value", area): 1 when the converter took it.
    std::function<int(std::string, int)> modifyInfo;
};

// Every parameter of the IC, in the converter's order, by enumeration from the start.
std::vector<std::pair<std::string, ULONG>> EnumerateParams(const ConverterAccess& converter);

// A decimal number made of digits only (no sign, no blanks); nothing otherwise or
// when it exceeds `max`.
std::optional<ULONG> ParseDecimal(const std::string& text, ULONG max);

} // namespace tessaro
