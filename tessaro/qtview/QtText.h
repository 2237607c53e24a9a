// Our texts are UTF-8 std::strings; Qt's are QStrings.
#pragma once

#include <QString>

#include <string>

namespace qtview {

inline QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace qtview
