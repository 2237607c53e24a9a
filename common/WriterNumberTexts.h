// The texts that refuse a writer number by naming the writer it stands for: the
// operation layer fills them in English; a front end that translates finds the form a
// text was filled from and fills its translation instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillon {

// The number WriterSetting.ini gives a writer that is not on line.
inline constexpr const char* kListedWriterAbsent = "Writer #%d (ID %s in WriterSetting.ini) is not on line !";
// The number a session downloaded to under a writer that no longer answers to it.
inline constexpr const char* kDownloadWriterAbsent =
    "Writer #%d (ID %s of this session's download) is not on line under that number !";

// `form` with its "%d" replaced by the number and its "%s" by the ID; nothing else in
// it is read as a field, so a translated form cannot ask for more than these two.
std::string FillWriterNumberText(std::string_view form, int number, std::string_view id);

struct WriterNumberText {
    const char* form;
    int number = 0;
    std::string id;
};
// The form, number and ID `text` was filled from; nothing for any other text.
std::optional<WriterNumberText> MatchWriterNumberText(std::string_view text);

} // namespace quillon
