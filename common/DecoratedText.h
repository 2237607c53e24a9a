// The writer's decorated texts, as the operation layer sends them and every front
// end shows them: "text($$$1234$$$0000H)" carries an error code, "text@@@10004@@@ROM"
// a flash address and its area. One reading of the markers and one form of the
// notes for the window, the console and every other road.
#pragma once

#include "platform/wintypes.h"

#include <optional>
#include <string>

namespace quillon {

struct DecoratedText {
    enum class Form { Plain, Code, Address };
    Form form = Form::Plain;
    std::string message;
    DWORD value = 0;  // the code or the address (hexadecimal in the text; empty reads as 0)
    std::string area; // the address form's area name
};
DecoratedText SplitDecoratedText(const std::string& text);

// The note of a code-form text: with the package's socket code when it is known.
std::string CodeNote(DWORD value, std::optional<WORD> socketCode);
// The note of an address-form text; the area and the word "Address" come translated.
std::string AddressNote(const std::string& area, const std::string& addressWord, DWORD address);

} // namespace quillon
