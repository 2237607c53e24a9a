#include "tessaro/mainwindow/CmdModeTexts.h"

#include "common/DriverText.h"
#include "common/PrintfFormat.h"
#include "common/TypedNumber.h"
#include "platform/nocase.h"
#include "tessaro/core/App.h"

namespace cmdmode {

std::string Text(const CTessaroApp& app, const char* english, std::initializer_list<std::string_view> args) {
    // The format guard lets through only a translation with the English text's
    // conversions, which are all "%s".
    return quillon::FillStrings(app.LoadLocalFormat(english), args);
}

std::optional<std::string> SettingRefusal(const CTessaroApp& app, std::string_view command,
                                          const std::string& text, bool ddf) {
    std::string value = text;
    const bool hasEquals = value.find('=') != std::string::npos;
    const std::string name = drivertext::GetToken(value, "=");
    if (!hasEquals || name.empty()) {
        return Text(app, kSettingForm, {command});
    }
    // The device's name is the one setting that is text; every other one is a
    // number, which the converter would read as far as its digits go.
    if (ddf && platform::EqualNoCase(name, "DeviceName")) {
        return std::nullopt;
    }
    switch (typednumber::Read(value).fault) {
    case typednumber::Fault::kNone:
        return std::nullopt;
    case typednumber::Fault::kEmpty:
        return Text(app, kValueMissing, {name});
    case typednumber::Fault::kNotANumber:
    case typednumber::Fault::kTooLarge:
        break;
    }
    return Text(app, kValueNotANumber, {value, name});
}

} // namespace cmdmode
