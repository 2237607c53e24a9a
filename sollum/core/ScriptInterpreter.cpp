/*
 * Compiles a batch script in one pass over its file, then runs it by reading the same file again
 * line by line. Both passes go through ExecuteLine with a LineContext, and each keyword handler
 * branches on the pass. The compile pass records declarations, assignments, print items and REPEAT
 * or IF blocks, keyed by the file offset where each line starts. The run pass finds them again by
 * that same offset, so Run relies on a successful Compile. Jumps are line offsets handed back in
 * ctx.jump and applied with fseek; commands and output go through the IScriptHost.
 */
#include "sollum/core/ScriptInterpreter.h"

#include "common/DriverText.h"
#include "common/TypedNumber.h"
#include "platform/regular_file.h"
#include "sollum/core/CmdModeCodes.h"
#include "sollum/core/CommandTable.h"
#include "sollum/core/SollumText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

namespace sollum {
namespace {

// Matched without regard to case by LookupKeyword. A first word that is none of these is tried as
// a console command.
constexpr std::array<std::pair<std::string_view, Keyword>, 10> kKeywords = {{
    {"DECL", Keyword::Decl},
    {"SET", Keyword::Set},
    {"GET", Keyword::Get},
    {"REPEAT", Keyword::Repeat},
    {"NEXT", Keyword::Next},
    {"IF", Keyword::If},
    {"BREAK", Keyword::Break},
    {"ENDIF", Keyword::EndIf},
    {"PRINT", Keyword::Print},
    {"WAIT", Keyword::Wait},
}};

// Variables hold 31 bits. SET masks every result with this value, and ParseOperand refuses any
// literal above it.
constexpr std::uint32_t kLow31 = 0x7FFFFFFF;

// Why a line is refused, where its format is not the cause.
constexpr const char* kLineRefused = "Line:%s (\"%s\"): %s";
constexpr const char* kLineSkipped = "The line \"%s\" is skipped: %s";
constexpr const char* kNotANumber = "The text \"%s\" is not a number !";
constexpr const char* kBeyond32Bits = "The number \"%s\" does not fit in 32 bits !";
constexpr const char* kBeyond31Bits = "The number \"%s\" is past 2147483647, the largest a batch holds !";
constexpr const char* kUtf16 = "The batch file \"%s\" is UTF-16 text: save it as UTF-8 or ANSI !";
constexpr const char* kOperandMissing = "A number or a variable is missing !";
constexpr const char* kNotDeclared = "The variable \"%s\" is not declared !";
constexpr const char* kDeclaredAlready = "The variable \"%s\" is declared already !";
constexpr const char* kEmptyArray = "An array holds at least one variable !";
constexpr const char* kTooManyVariables = "A batch holds at most %s variables !";
constexpr const char* kWaitTakesNothing = "WAIT takes nothing after it: it waits for a key !";
constexpr const char* kBatchUnreadable = "The batch file \"%s\" cannot be read: %s !";
constexpr const char* kRunNeedsName = "Run needs the name of a batch file !";

// Upper-cases ASCII letters only, so variable lookup ignores case; every other byte passes through
// unchanged.
std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

// A text split at the first of a table's operators it holds ("[x]+1", "[a]<=[b]").
template <class Kind> struct OperatorSplit {
    Kind kind;
    std::string_view left;
    std::string_view right; // right after the whole operator
};

// The table's order decides, not the position in the text: the first entry that occurs anywhere
// wins. That is why "<=" is listed before "<", which keeps "[a]<=[b]" from splitting at "<" and
// leaving "=[b]" as the right side.
template <class Kind, std::size_t N>
std::optional<OperatorSplit<Kind>>
SplitAtOperator(std::string_view text, const std::array<std::pair<std::string_view, Kind>, N>& table) {
    const auto found = std::ranges::find_if(
        table, [&](const auto& o) { return text.find(o.first) != std::string_view::npos; });
    if (found == table.end()) {
        return std::nullopt;
    }
    // Takes the first occurrence of the chosen operator, so in "[a]+[b]+1" the right side is
    // "[b]+1", which ParseOperand then refuses.
    const std::size_t at = text.find(found->first);
    return OperatorSplit<Kind>{found->second, text.substr(0, at), text.substr(at + found->first.size())};
}

} // namespace

Keyword LookupKeyword(std::string_view word) {
    for (const auto& [name, code] : kKeywords) {
        if (drivertext::EqualsNoCase(name, word)) {
            return code;
        }
    }
    return Keyword::None;
}

CScriptInterpreter::CScriptInterpreter(IScriptHost& host) : m_host(host) {}

CScriptInterpreter::~CScriptInterpreter() {
    CloseFile();
}

void CScriptInterpreter::CloseFile() {
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

// Clears everything either pass built, so a failed Compile or a finished Run leaves no blocks or
// assignments keyed by offsets of an earlier file. m_why is not cleared here.
void CScriptInterpreter::Reset() {
    CloseFile();
    m_variables.clear();
    m_variableIndex.clear();
    m_assignments.clear();
    m_blocks.clear();
    m_openRepeats.clear();
    m_openIfs.clear();
    m_blockByOpen.clear();
    m_blockByClose.clear();
    m_blockByBreak.clear();
    m_prints.clear();
}

std::optional<std::uint32_t> CScriptInterpreter::Variable(std::string_view name) const {
    const auto index = FindVariable(name);
    if (!index) {
        return std::nullopt;
    }
    return m_variables[*index].value;
}

// Returns false only when EOF comes before any character. A last line without a line end is still
// read, and an empty line in the middle reads as empty text with true.
bool CScriptInterpreter::ReadLine(std::string& line) {
    line.clear();
    int c = std::fgetc(m_file);
    if (c == EOF) {
        return false;
    }
    // A line ends at LF, CR LF or a lone CR (the old Macintosh form), so a script
    // saved by any editor reads as the same lines.
    while (c != EOF && c != '\n' && c != '\r') {
        line += static_cast<char>(c);
        c = std::fgetc(m_file);
    }
    // Looks at the byte after a CR: the LF of a CR LF pair is consumed, and any other byte is
    // pushed back so it starts the next line.
    if (c == '\r') {
        if (const int next = std::fgetc(m_file); next != '\n' && next != EOF) {
            std::ungetc(next, m_file);
        }
    }
    return true;
}

// Only a two-byte byte-order mark, FF FE or FE FF, is recognised, so UTF-16 text without one reads
// as ordinary lines. The stream is rewound to the start either way.
bool CScriptInterpreter::IsUtf16() {
    std::rewind(m_file);
    unsigned char head[2] = {};
    const bool utf16 = std::fread(head, 1, sizeof head, m_file) == sizeof head &&
                       ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF));
    std::rewind(m_file);
    return utf16;
}

// Skips a UTF-8 byte-order mark, EF BB BF, so it is not read as part of the first keyword. Without
// the mark the stream goes back to byte 0. The first line's offset is therefore 3 or 0, and both
// passes start here so their keys agree.
void CScriptInterpreter::ToFirstLine() {
    std::rewind(m_file);
    constexpr unsigned char kMark[] = {0xEF, 0xBB, 0xBF};
    unsigned char head[sizeof kMark] = {};
    if (std::fread(head, 1, sizeof head, m_file) != sizeof head ||
        !std::equal(head, head + sizeof head, kMark)) {
        std::rewind(m_file);
    }
}

// Keeps only the first reason given for a line, since nested parsers may refuse more than once. It
// always returns false, so a handler can return it directly. It writes m_why from a const method,
// which the language allows only for a mutable member.
bool CScriptInterpreter::Refuse(std::string_view english,
                                std::initializer_list<std::string_view> args) const {
    if (m_why.empty()) {
        m_why = LocalText(english, args);
    }
    return false;
}

bool CScriptInterpreter::Compile(const std::filesystem::path& file) {
    Reset();
    // Cleared so the reason printed comes from this open and not from an earlier failure.
    errno = 0;
    m_file = file.empty() ? nullptr : platform::OpenRegularStream(file.c_str(), "rb");
    if (m_file == nullptr) {
        // The Part's text first, then which file and why.
        m_host.PrintLine("Open batch file fail !");
        m_host.PrintLine(
            file.empty() ? LocalText(kRunNeedsName)
                         : LocalText(kBatchUnreadable, {file.string(), platform::OpenFailureReason(errno)}));
        return false;
    }
    if (IsUtf16()) {
        // Its every other byte a zero: read as lines, it would be refused for stray
        // bytes in line 1 and never for what it is.
        Reset();
        m_host.PrintLine(LocalText(kUtf16, {file.string()}));
        return false;
    }
    ToFirstLine();
    std::string line;
    for (int number = 1;; ++number) {
        LineContext ctx;
        ctx.pass = Pass::Compile;
        // The offset of the line's first byte, taken before reading, is the line's key in every
        // map. Run takes it the same way, so the same line gets the same key in both passes.
        ctx.key = std::ftell(m_file);
        if (!ReadLine(line)) {
            break;
        }
        ctx.text = line;
        m_why.clear();
        // A handler that gave a reason through Refuse has that reason printed with the line
        // number. One that only returned false is reported as an invalid format.
        if (!ExecuteLine(ctx)) {
            const std::string why = std::exchange(m_why, {});
            Reset();
            if (!why.empty()) {
                m_host.PrintLine(LocalText(kLineRefused, {std::to_string(number), line, why}));
                return false;
            }
            char head[64];
            std::snprintf(head, sizeof head, "Invalid Format in Line:%d (\"", number);
            m_host.PrintLine(head + line + "\")");
            return false;
        }
    }
    // A REPEAT without its NEXT, or an IF without its ENDIF, still has a negative close offset. An
    // extra NEXT or ENDIF has already failed in CloseBlock.
    if (std::ranges::any_of(m_blocks, [](const Block& b) { return b.close < 0; })) {
        Reset();
        m_host.PrintLine("Invalid Format (logic sign is mismatch)!");
        return false;
    }
    // Leaves the stream at the first line, where Run begins.
    ToFirstLine();
    return true;
}

// Runs from wherever the stream stands. After Compile that is the first line; after a WAIT it is
// the line after the WAIT, because the early return keeps the file and all compiled state, so
// calling Run again resumes there.
std::uint32_t CScriptInterpreter::Run() {
    m_host.SetWaiting(false);
    m_host.SetBatchRunning(true);
    std::string line;
    while (m_file != nullptr) {
        LineContext ctx;
        ctx.pass = Pass::Run;
        ctx.key = std::ftell(m_file);
        if (!ReadLine(line)) {
            break;
        }
        ctx.text = line;
        // The host's last result, read before this line runs, is what IF OK and IF FAIL test.
        ctx.lastResult = m_host.LastResult();
        // A line that fails in this pass (an undeclared name in a GET) is skipped,
        // saying why.
        m_why.clear();
        const bool executed = ExecuteLine(ctx);
        if (!executed && !m_why.empty()) {
            m_host.PrintLine(LocalText(kLineSkipped, {CleanLine(line), std::exchange(m_why, {})}));
        }
        if (executed) {
            if (ctx.print) {
                m_host.PrintLine(ctx.printText);
            }
            // Returns before any command is sent and before the abort check, without Reset, so the
            // next Run call picks up at the following line.
            if (ctx.wait) {
                m_host.SetWaiting(true);
                return 1;
            }
            if (ctx.command) {
                m_host.SendCommand(*ctx.command);
            }
            // A jump target is always the start of a REPEAT, NEXT or ENDIF line, so that line runs
            // next. NEXT jumps back to its REPEAT to test again, and a skipped loop or false IF
            // lands on the closing line.
            if (ctx.jump >= 0 && m_file != nullptr) {
                std::fseek(m_file, static_cast<long>(ctx.jump), SEEK_SET);
            }
        }
        // An endless loop must leave the window usable and stoppable.
        if (m_host.ServeEventsAndCheckAbort()) {
            break;
        }
    }
    m_host.SetWaiting(false);
    m_host.SetBatchRunning(false);
    // Closes the file, so the run cannot be resumed and a new Compile is needed.
    Reset();
    return 1;
}

bool CScriptInterpreter::ExecuteLine(LineContext& ctx) {
    const std::string text = CleanLine(ctx.text);
    if (text.empty()) {
        return true;
    }
    const auto [word, rest] = SplitFirstWord(text);
    switch (LookupKeyword(word)) {
    case Keyword::Decl:
        // Variables are made only in the compile pass. In Run the line does nothing, so a DECL
        // inside a loop neither fails as a duplicate nor sets the value back to 0.
        return ctx.pass == Pass::Run || Decl(rest);
    case Keyword::Set:
        return SetOrGet(ctx, rest, false);
    case Keyword::Get:
        return SetOrGet(ctx, rest, true);
    case Keyword::Repeat:
        return Repeat(ctx, rest);
    case Keyword::Next:
        return Next(ctx);
    case Keyword::Break:
        return Break(ctx);
    case Keyword::If:
        return If(ctx, rest);
    case Keyword::EndIf:
        return EndIf(ctx);
    case Keyword::Print:
        return Print(ctx, rest);
    case Keyword::Wait:
        // A number after it would read as a time to wait, which WAIT never waits.
        if (!rest.empty()) {
            return Refuse(kWaitTakesNothing);
        }
        // Compiles as a no-op; only the run pass asks Run to stop and wait.
        ctx.wait = ctx.pass == Pass::Run;
        return true;
    case Keyword::None:
        break;
    }
    // A first word that is neither a keyword nor a known command gives a plain false, which
    // Compile reports as an invalid format.
    if (LookupCommand(word) == CMDMODE_UNKNOWN) {
        return false;
    }
    // Names are replaced in the line as read, comment included.
    std::optional<std::string> substituted = Substitute(ctx.text);
    if (!substituted) {
        return false;
    }
    if (ctx.pass == Pass::Run) {
        ctx.command = CleanLine(*substituted);
    }
    return true;
}

std::optional<std::size_t> CScriptInterpreter::FindVariable(std::string_view name) const {
    const auto found = m_variableIndex.find(Upper(name));
    if (found == m_variableIndex.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Returns nothing, with no reason, for text that is not exactly one "[name]", so the caller's
// format error applies. A well-formed but undeclared name also gives a reason. "[]" is too short
// and is refused.
std::optional<std::size_t> CScriptInterpreter::BracketedVariable(std::string_view text) const {
    const std::string t = TrimBlanks(text);
    if (t.size() < 3 || t.front() != '[' || t.back() != ']') {
        return std::nullopt;
    }
    const std::string_view name = std::string_view(t).substr(1, t.size() - 2);
    if (name.find_first_of("[]") != std::string_view::npos) {
        return std::nullopt;
    }
    const auto index = FindVariable(name);
    if (!index) {
        Refuse(kNotDeclared, {name});
    }
    return index;
}

// Text without any bracket is read as a literal. Text with a bracket must be exactly one declared
// "[name]"; "[a]5" or "5[a]" are refused.
std::optional<CScriptInterpreter::Operand> CScriptInterpreter::ParseOperand(std::string_view text) const {
    if (text.find_first_of("[]") == std::string_view::npos) {
        // A literal is typed: a number of its base, or the line is refused.
        const typednumber::Number n = typednumber::Read(text);
        switch (n.fault) {
        case typednumber::Fault::kNone:
            // Bit 31 marks a variable in a compiled operand: a larger literal cut to
            // 31 bits would be a number nobody typed (2147483648 a 0).
            if (n.value > kLow31) {
                Refuse(kBeyond31Bits, {TrimBlanks(text)});
                return std::nullopt;
            }
            return Operand{false, n.value};
        case typednumber::Fault::kEmpty:
            Refuse(kOperandMissing);
            return std::nullopt;
        case typednumber::Fault::kNotANumber:
            Refuse(kNotANumber, {TrimBlanks(text)});
            return std::nullopt;
        case typednumber::Fault::kTooLarge:
            Refuse(kBeyond32Bits, {TrimBlanks(text)});
            return std::nullopt;
        }
    }
    const auto index = BracketedVariable(text);
    if (!index) {
        return std::nullopt;
    }
    // For a variable the operand keeps the variable's index in m_variables, and ValueOf reads its
    // value at run time.
    return Operand{true, static_cast<std::uint32_t>(*index)};
}

std::uint32_t CScriptInterpreter::ValueOf(const Operand& operand) const {
    if (!operand.isVariable) {
        return operand.value;
    }
    // An index past the table reads as 0.
    return operand.value < m_variables.size() ? m_variables[operand.value].value : 0;
}

// Replaces each "[name]" with its variable's value in decimal: with a = 5 and b = 7, "send [a]
// [b]" gives "send 5 7". Brackets must pair without nesting, and a "]" with no "[" before it is
// refused.
std::optional<std::string> CScriptInterpreter::Substitute(std::string_view line) const {
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t open = line.find('[', pos);
        const std::size_t stray = line.find(']', pos);
        if (open == std::string_view::npos) {
            if (stray != std::string_view::npos) {
                return std::nullopt;
            }
            out += line.substr(pos);
            return out;
        }
        // A "]" that comes before the next "[" has no opening bracket.
        if (stray < open) {
            return std::nullopt;
        }
        const std::size_t close = line.find(']', open + 1);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        const auto index = FindVariable(line.substr(open + 1, close - open - 1));
        if (!index) {
            Refuse(kNotDeclared, {line.substr(open + 1, close - open - 1)});
            return std::nullopt;
        }
        out += line.substr(pos, open - pos);
        // Printed as a signed number, so a value with bit 31 set, which only a GET can store, goes
        // into the command as a negative number.
        out += std::to_string(static_cast<std::int32_t>(m_variables[*index].value));
        pos = close + 1;
    }
}

// Takes "[name]" or "[name(n)]". The array form makes n variables named name(0) to name(n-1):
// "[buf(3)]" gives buf(0), buf(1) and buf(2), each reachable only by that exact text inside
// brackets.
bool CScriptInterpreter::Decl(std::string_view text) {
    const std::string t = TrimBlanks(text);
    if (t.size() < 3 || t.front() != '[' || t.back() != ']') {
        return false;
    }
    const std::string inner = t.substr(1, t.size() - 2);
    if (inner.find_first_of("[]") != std::string::npos) {
        return false;
    }
    const std::size_t open = inner.find('(');
    const std::size_t close = inner.find(')');
    std::vector<std::string> names;
    if (open == std::string::npos && close == std::string::npos) {
        names.push_back(inner);
    } else {
        if (open == std::string::npos || close == std::string::npos || close < open) {
            return false;
        }
        const std::string size = inner.substr(open + 1, close - open - 1);
        const typednumber::Number count = typednumber::Read(size);
        if (count.fault == typednumber::Fault::kNotANumber || count.fault == typednumber::Fault::kEmpty) {
            return Refuse(kNotANumber, {TrimBlanks(size)});
        }
        if (count.value == 0) {
            return Refuse(kEmptyArray);
        }
        // The index of an assignment's target must stay unique: refuse a list
        // that would grow past what it can name (and past any sane memory use).
        if (count.value > kMaxVariables - m_variables.size()) {
            return Refuse(kTooManyVariables, {std::to_string(kMaxVariables)});
        }
        const std::string base = inner.substr(0, open);
        if (base.empty()) {
            return false;
        }
        names.reserve(count.value);
        for (std::uint32_t i = 0; i < count.value; ++i) {
            names.push_back(base + "(" + std::to_string(i) + ")");
        }
    }
    if (names.front().empty()) {
        return false;
    }
    if (m_variables.size() + names.size() > kMaxVariables) {
        return Refuse(kTooManyVariables, {std::to_string(kMaxVariables)});
    }
    // Every name is checked before any is added, so a refused array leaves no part of itself
    // declared.
    for (const std::string& name : names) {
        if (m_variableIndex.contains(Upper(name))) {
            return Refuse(kDeclaredAlready, {name});
        }
    }
    for (std::string& name : names) {
        // A variable's index is its position in m_variables; the assignments and print items
        // compiled later store that index.
        m_variableIndex.emplace(Upper(name), m_variables.size());
        m_variables.push_back({std::move(name), 0});
    }
    return true;
}

// In the compile pass the line is parsed into an Assignment stored under its offset. In the run
// pass that Assignment is evaluated, and the text argument is not looked at again.
bool CScriptInterpreter::SetOrGet(LineContext& ctx, std::string_view text, bool isGet) {
    if (ctx.pass == Pass::Run) {
        const auto found = m_assignments.find(ctx.key);
        if (found == m_assignments.end()) {
            return false;
        }
        Assignment& a = found->second;
        if (isGet) {
            std::optional<std::string> command = Substitute(a.command);
            if (!command) {
                return false;
            }
            // The host's result is stored without the 31-bit mask SET applies.
            m_variables[a.target].value = m_host.SendCommand(*command);
            return true;
        }
        // Arithmetic wraps in 32 bits before bit 31 is dropped. 2147483647 + 1 gives 0x80000000,
        // stored as 0, and 0 - 1 gives 0xFFFFFFFF, stored as 2147483647.
        const std::uint32_t x = ValueOf(a.first);
        const std::uint32_t y = ValueOf(a.second);
        std::uint32_t r = x;
        switch (a.op) {
        case Op::None:
            break;
        case Op::Add:
            r = x + y;
            break;
        case Op::Sub:
            r = x - y;
            break;
        case Op::Mul:
            r = x * y;
            break;
        case Op::Div:
            // Division by zero stores 0 instead of failing the line.
            r = y == 0 ? 0 : x / y;
            break;
        case Op::And:
            r = x & y;
            break;
        case Op::Or:
            r = x | y;
            break;
        case Op::Shl:
            // The shift count is kept to 0 through 31, since shifting a 32-bit value by 32 or more
            // is undefined in C++; a count of 33 shifts by 1.
            r = x << (y & 31);
            break;
        case Op::Shr:
            r = x >> (y & 31);
            break;
        }
        m_variables[a.target].value = r & kLow31;
        return true;
    }

    // The first "=" splits target from value, so "[x]=[a]==1" leaves "=[a]==1" as the value.
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        return false;
    }
    const auto target = BracketedVariable(text.substr(0, equals));
    if (!target) {
        return false;
    }
    Assignment a;
    a.target = *target;
    const std::string_view value = text.substr(equals + 1);
    if (isGet) {
        a.command = TrimBlanks(value);
        // Only the command word is checked now; names in the command are replaced by Substitute
        // each time the line runs.
        if (LookupCommand(SplitFirstWord(a.command).first) == CMDMODE_UNKNOWN) {
            return false;
        }
        m_assignments[ctx.key] = std::move(a);
        return true;
    }
    static constexpr std::array<std::pair<std::string_view, Op>, 8> kOperators = {{
        {"+", Op::Add},
        {"-", Op::Sub},
        {"*", Op::Mul},
        {"/", Op::Div},
        {"&", Op::And},
        {"|", Op::Or},
        {"<<", Op::Shl},
        {">>", Op::Shr},
    }};
    std::optional<Operand> first;
    // Without an operator, Op::None returns the first operand and this default second one is never
    // read.
    std::optional<Operand> second = Operand{};
    if (const auto split = SplitAtOperator(value, kOperators)) {
        a.op = split->kind;
        first = ParseOperand(split->left);
        // The operand starts right after the whole operator ("[x]+1" adds 1).
        second = ParseOperand(split->right);
    } else {
        first = ParseOperand(value);
    }
    if (!first || !second) {
        return false;
    }
    a.first = *first;
    a.second = *second;
    m_assignments[ctx.key] = std::move(a);
    return true;
}

// Returns the innermost open block of the given kind, or null when none is open.
CScriptInterpreter::Block* CScriptInterpreter::OpenBlock(bool isRepeat) {
    const std::vector<std::size_t>& open = isRepeat ? m_openRepeats : m_openIfs;
    return open.empty() ? nullptr : &m_blocks[open.back()];
}

// REPEAT and IF keep separate stacks, so each closer pairs only with its own kind and the kinds
// may interleave: REPEAT, IF, NEXT, ENDIF compiles.
bool CScriptInterpreter::CloseBlock(bool isRepeat, Key key) {
    std::vector<std::size_t>& open = isRepeat ? m_openRepeats : m_openIfs;
    if (open.empty()) {
        return false;
    }
    m_blocks[open.back()].close = key;
    m_blockByClose[key] = open.back();
    open.pop_back();
    return true;
}

CScriptInterpreter::Block* CScriptInterpreter::BlockAt(const std::map<Key, std::size_t>& index, Key key) {
    const auto found = index.find(key);
    return found == index.end() ? nullptr : &m_blocks[found->second];
}

bool CScriptInterpreter::Repeat(LineContext& ctx, std::string_view text) {
    // An empty count makes an endless loop: count 1, never decreased by NEXT, so only BREAK leaves
    // it.
    if (ctx.pass == Pass::Compile) {
        Block b;
        b.isRepeat = true;
        b.open = ctx.key;
        if (TrimBlanks(text).empty()) {
            b.endless = true;
            b.count = Operand{false, 1};
        } else {
            const auto count = ParseOperand(text);
            if (!count) {
                return false;
            }
            b.count = *count;
        }
        m_blockByOpen[ctx.key] = m_blocks.size();
        m_openRepeats.push_back(m_blocks.size());
        m_blocks.push_back(b);
        return true;
    }
    Block* b = BlockAt(m_blockByOpen, ctx.key);
    if (b == nullptr) {
        return false;
    }
    // The count is read once each time the loop is entered, so changing its variable inside the
    // loop does not change the number of passes.
    if (!b->remaining) {
        b->remaining = ValueOf(b->count);
    }
    // REPEAT 2 runs its body twice. NEXT takes remaining from 2 to 1 and from 1 to 0, jumping back
    // each time. REPEAT then sees 0 and jumps to NEXT, which clears it and lets execution go on
    // past the loop.
    if (*b->remaining == 0) {
        ctx.jump = b->close;
    }
    return true;
}

bool CScriptInterpreter::Next(LineContext& ctx) {
    if (ctx.pass == Pass::Compile) {
        // In the compile pass NEXT closes the innermost open REPEAT and fails when none is open.
        return CloseBlock(true, ctx.key);
    }
    Block* b = BlockAt(m_blockByClose, ctx.key);
    if (b == nullptr) {
        return false;
    }
    if (!b->remaining) {
        b->remaining = ValueOf(b->count);
    }
    if (*b->remaining != 0) {
        if (!b->endless) {
            --*b->remaining;
        }
        ctx.jump = b->open;
    } else {
        b->remaining.reset(); // the count is read again when the loop is entered again
    }
    return true;
}

bool CScriptInterpreter::Break(LineContext& ctx) {
    if (ctx.pass == Pass::Compile) {
        // BREAK binds to the innermost REPEAT open at this point; outside any REPEAT it is a
        // format error.
        Block* b = OpenBlock(true);
        if (b == nullptr) {
            return false;
        }
        // Stored as an index, since the pointer from OpenBlock would not stay valid once m_blocks
        // grows.
        m_blockByBreak[ctx.key] = static_cast<std::size_t>(b - m_blocks.data());
        return true;
    }
    Block* b = BlockAt(m_blockByBreak, ctx.key);
    if (b == nullptr) {
        return false;
    }
    // Setting remaining to 0 and jumping to the NEXT line makes NEXT clear the count and go on
    // past the loop, even for an endless one.
    b->remaining = 0;
    ctx.jump = b->close;
    return true;
}

bool CScriptInterpreter::If(LineContext& ctx, std::string_view text) {
    if (ctx.pass == Pass::Compile) {
        // Two-character operators come first so "<=" and ">=" are not split at "<" or ">". A
        // single "=" is not listed, so "[a]=[b]" finds no operator and compiles as Never.
        static constexpr std::array<std::pair<std::string_view, Compare>, 6> kComparisons = {{
            {"<=", Compare::LessEqual},
            {">=", Compare::GreaterEqual},
            {"<", Compare::Less},
            {">", Compare::Greater},
            {"==", Compare::Equal},
            {"!=", Compare::NotEqual},
        }};
        Block b;
        b.isRepeat = false;
        b.open = ctx.key;
        if (const auto split = SplitAtOperator(text, kComparisons)) {
            const auto left = ParseOperand(split->left);
            const auto right = ParseOperand(split->right);
            if (!left || !right) {
                return false;
            }
            b.compare = split->kind;
            b.left = *left;
            b.right = *right;
        } else {
            // OK and FAIL test the host's last result. Any other text, and an empty condition,
            // compiles as Never, which skips the block every time.
            const std::string word = TrimBlanks(text);
            b.compare = drivertext::EqualsNoCase(word, "OK")     ? Compare::Ok
                        : drivertext::EqualsNoCase(word, "FAIL") ? Compare::Fail
                                                                 : Compare::Never;
        }
        m_blockByOpen[ctx.key] = m_blocks.size();
        m_openIfs.push_back(m_blocks.size());
        m_blocks.push_back(b);
        return true;
    }
    Block* b = BlockAt(m_blockByOpen, ctx.key);
    if (b == nullptr) {
        return false;
    }
    // Compares unsigned 32-bit values, so a GET result with bit 31 set counts as larger than any
    // literal.
    const std::uint32_t x = ValueOf(b->left);
    const std::uint32_t y = ValueOf(b->right);
    bool holds = false;
    switch (b->compare) {
    case Compare::Never:
        break;
    case Compare::Less:
        holds = x < y;
        break;
    case Compare::Greater:
        holds = x > y;
        break;
    case Compare::Equal:
        holds = x == y;
        break;
    case Compare::LessEqual:
        holds = x <= y;
        break;
    case Compare::GreaterEqual:
        holds = x >= y;
        break;
    case Compare::NotEqual:
        holds = x != y;
        break;
    case Compare::Ok:
        holds = ctx.lastResult != 0;
        break;
    case Compare::Fail:
        holds = ctx.lastResult == 0;
        break;
    }
    // A false condition jumps to the ENDIF line; there is no ELSE.
    if (!holds) {
        ctx.jump = b->close;
    }
    return true;
}

bool CScriptInterpreter::EndIf(LineContext& ctx) {
    // In Run, ENDIF only marks the spot a false IF jumps to.
    return ctx.pass != Pass::Compile || CloseBlock(false, ctx.key);
}

bool CScriptInterpreter::Print(LineContext& ctx, std::string_view text) {
    if (ctx.pass == Pass::Run) {
        const auto found = m_prints.find(ctx.key);
        if (found == m_prints.end()) {
            return false;
        }
        // Strings together the compiled pieces in order, with nothing between them.
        for (const PrintItem& item : found->second) {
            ctx.printText += item.isVariable ? std::to_string(m_variables[item.variable].value) : item.text;
        }
        ctx.print = true;
        return true;
    }
    std::vector<PrintItem> items;
    // PRINT with nothing after it compiles to no pieces, so Run prints an empty line.
    if (!TrimBlanks(text).empty()) {
        std::size_t pos = 0;
        for (;;) {
            // Pieces are separated by ",,", so a single comma can appear inside quoted text.
            const std::size_t sep = text.find(",,", pos);
            const std::string_view item =
                text.substr(pos, sep == std::string_view::npos ? std::string_view::npos : sep - pos);
            const std::size_t mark = item.find_first_of("\"[]");
            // A piece must hold a quote or a "["; one with neither, or whose first mark is "]",
            // fails the line.
            if (mark == std::string_view::npos || item[mark] == ']') {
                return false;
            }
            if (item[mark] == '"') {
                // The text runs from the first quote to the last, trimmed, and anything outside
                // the quotes is dropped: x"hi"y gives hi.
                const std::size_t last = item.rfind('"');
                if (last == mark) {
                    return false;
                }
                items.push_back({false, TrimBlanks(item.substr(mark + 1, last - mark - 1)), 0});
            } else {
                // A piece without a quote before its first bracket must be, once trimmed, exactly
                // one declared "[name]".
                const auto index = BracketedVariable(item);
                if (!index) {
                    return false;
                }
                items.push_back({true, {}, *index});
            }
            if (sep == std::string_view::npos) {
                break;
            }
            // Moves past both commas of the separator.
            pos = sep + 2;
        }
    }
    m_prints[ctx.key] = std::move(items);
    return true;
}

} // namespace sollum
