/*
 * Fills and recognises the writer-number refusal texts. FillWriterNumberText puts a number and an
 * ID in place of a form's first "%d" and "%s". MatchWriterNumberText reverses this by trying each
 * form in kForms in order: Match splits a text around the form's fixed head, middle and tail
 * pieces, then checks that the number and ID pieces are well formed. Match needs "%d" before "%s"
 * in the form, as both forms here have.
 */
#include "common/WriterNumberTexts.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace quillon {

namespace {

constexpr const char* kForms[] = {kListedWriterAbsent, kDownloadWriterAbsent};

// Only the first occurrence is replaced. The ID goes in after the number, so an ID holding "%d" is
// never read as a field.
void ReplaceFirst(std::string& text, std::string_view field, std::string_view value) {
    if (const std::size_t at = text.find(field); at != std::string::npos)
        text.replace(at, field.size(), value);
}

// The form's number field, then its ID field: the text between them.
std::optional<WriterNumberText> Match(const char* form, std::string_view text) {
    const std::string_view f(form);
    const std::size_t d = f.find("%d");
    const std::size_t s = f.find("%s");
    const std::string_view head = f.substr(0, d);
    const std::string_view middle = f.substr(d + 2, s - d - 2);
    const std::string_view tail = f.substr(s + 2);
    // The size check stops head and tail from overlapping in a short text, which would make the
    // length of fields below underflow.
    if (!text.starts_with(head) || !text.ends_with(tail) || text.size() < head.size() + tail.size())
        return std::nullopt;
    const std::string_view fields = text.substr(head.size(), text.size() - head.size() - tail.size());
    // For "Writer #7 (ID A1 in WriterSetting.ini) is not on line !" the fields are "7 (ID A1",
    // split at the middle " (ID " into number "7" and ID "A1".
    const std::size_t split = fields.find(middle);
    if (split == std::string_view::npos)
        return std::nullopt;
    const std::string_view number = fields.substr(0, split);
    const std::string_view id = fields.substr(split + middle.size());
    WriterNumberText out{form};
    // from_chars must consume the whole number piece, so blanks or a '+' refuse the match. The ID
    // must be one or more ASCII letters or digits.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), out.number);
    if (error != std::errc() || end != number.data() + number.size() || id.empty() ||
        !std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isalnum(c) != 0; }))
        return std::nullopt;
    out.id = std::string(id);
    return out;
}

} // namespace

std::string FillWriterNumberText(std::string_view form, int number, std::string_view id) {
    std::string text(form);
    ReplaceFirst(text, "%d", std::to_string(number));
    ReplaceFirst(text, "%s", id);
    return text;
}

std::optional<WriterNumberText> MatchWriterNumberText(std::string_view text) {
    for (const char* form : kForms)
        if (std::optional<WriterNumberText> m = Match(form, text))
            return m;
    return std::nullopt;
}

} // namespace quillon
