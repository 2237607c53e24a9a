// The batch language of the console: a compile pass that checks every line of
// the file and builds its statement records, then a run pass that reads the file
// again, executes each line and jumps by moving the file's read position to the
// key (byte offset) of the target line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sollum {

// What the interpreter needs of the console window.
class IScriptHost {
public:
    virtual ~IScriptHost() = default;
    virtual void PrintLine(std::string_view text) = 0;
    // A command line of the batch, handed to the window as a command; its result.
    virtual std::uint32_t SendCommand(std::string_view line) = 0;
    // The result of the last command that reported one.
    virtual std::uint32_t LastResult() const = 0;
    virtual void SetWaiting(bool waiting) = 0;
    virtual void SetBatchRunning(bool running) = 0;
    // Serves the window's events between two lines; true when the user asked to
    // end the batch meanwhile.
    virtual bool ServeEventsAndCheckAbort() = 0;
};

// Keywords by code.
enum class Keyword : std::uint16_t {
    Decl = 0x1000,
    Set = 0x1001,
    Get = 0x1002,
    Repeat = 0x1003,
    Next = 0x1004,
    Break = 0x1005,
    If = 0x1006,
    EndIf = 0x1007,
    Print = 0x1008,
    Wait = 0x1009,
    None = 0xFFFF,
};
Keyword LookupKeyword(std::string_view word);

class CScriptInterpreter {
public:
    // More variables than this would no longer fit the assignment records' index.
    static constexpr std::size_t kMaxVariables = 65536;

    explicit CScriptInterpreter(IScriptHost& host);
    ~CScriptInterpreter();
    CScriptInterpreter(const CScriptInterpreter&) = delete;
    CScriptInterpreter& operator=(const CScriptInterpreter&) = delete;

    // Opens and checks the batch file; true when it is ready to run, false after
    // an error message (nothing is kept then).
    bool Compile(const std::filesystem::path& file);
    // Runs (or resumes) the compiled file until its end, a WAIT or an abort; 1.
    std::uint32_t Run();
    // A batch is compiled and not yet at its end (running or paused).
    bool IsLoaded() const { return m_file != nullptr; }
    // Drops the batch at once (records, variables, file).
    void Reset();

    // A variable's value by name (without case), for callers that inspect a run.
    std::optional<std::uint32_t> Variable(std::string_view name) const;

private:
    enum class Pass { Compile, Run };
    using Key = std::int64_t;

    struct Operand {
        bool isVariable = false;
        std::uint32_t value = 0; // the literal, or the variable's index
    };
    enum class Op : std::uint8_t { None, Add, Sub, Mul, Div, And, Or, Shl, Shr };
    struct Assignment {
        std::size_t target = 0;
        Op op = Op::None;
        Operand first;
        Operand second;
        std::string command; // GET only
    };
    enum class Compare : std::uint8_t {
        Never = 0,
        Less = 9,
        Greater = 10,
        Equal = 11,
        LessEqual = 12,
        GreaterEqual = 13,
        NotEqual = 14,
        Ok = 15,
        Fail = 16,
    };
    struct Block {
        bool isRepeat = true;
        Key open = -1;
        Key close = -1;
        Operand count;
        std::optional<std::uint32_t> remaining; // nothing until the count is read
        bool endless = false;
        Compare compare = Compare::Never;
        Operand left;
        Operand right;
    };
    struct PrintItem {
        bool isVariable = false;
        std::string text;
        std::size_t variable = 0;
    };
    struct LineContext {
        std::string text;
        Pass pass = Pass::Compile;
        Key key = 0;
        Key jump = -1;
        bool wait = false;
        bool print = false;
        std::optional<std::string> command;
        std::string printText;
        std::uint32_t lastResult = 0;
    };
    struct Variable_ {
        std::string name;
        std::uint32_t value = 0;
    };

    bool ExecuteLine(LineContext& ctx);
    bool Decl(std::string_view text);
    bool SetOrGet(LineContext& ctx, std::string_view text, bool isGet);
    bool Repeat(LineContext& ctx, std::string_view text);
    bool Next(LineContext& ctx);
    bool Break(LineContext& ctx);
    bool If(LineContext& ctx, std::string_view text);
    bool EndIf(LineContext& ctx);
    bool Print(LineContext& ctx, std::string_view text);

    std::optional<std::size_t> FindVariable(std::string_view name) const;
    std::optional<std::size_t> BracketedVariable(std::string_view text) const;
    std::optional<Operand> ParseOperand(std::string_view text) const;
    std::uint32_t ValueOf(const Operand& operand) const;
    std::optional<std::string> Substitute(std::string_view line) const;
    Block* OpenBlock(bool isRepeat);
    // Ends the innermost open block of this kind at `key`; false when none is open.
    bool CloseBlock(bool isRepeat, Key key);
    Block* BlockAt(const std::map<Key, std::size_t>& index, Key key);

    bool ReadLine(std::string& line);
    // Puts the read position at the first line: past a UTF-8 byte-order mark, which
    // editors put before the text and which is no part of the first line's words.
    void ToFirstLine();
    // Whether the file begins with a UTF-16 byte-order mark (either order).
    bool IsUtf16();
    void CloseFile();
    // Records why the line being checked or run is refused, when the cause is more
    // than its format: a field that is no number, an undeclared name, a limit.
    // Translated and filled; the first cause a line meets is kept.
    bool Refuse(std::string_view english, std::initializer_list<std::string_view> args = {}) const;

    IScriptHost& m_host;
    std::FILE* m_file = nullptr;
    std::vector<Variable_> m_variables;
    std::unordered_map<std::string, std::size_t> m_variableIndex; // upper-case name
    std::map<Key, Assignment> m_assignments;
    std::vector<Block> m_blocks;
    // The blocks still open, innermost last, one list per kind: the compile pass
    // finds the block a NEXT, BREAK or ENDIF belongs to at once, however deep the
    // nesting.
    std::vector<std::size_t> m_openRepeats;
    std::vector<std::size_t> m_openIfs;
    std::map<Key, std::size_t> m_blockByOpen;
    std::map<Key, std::size_t> m_blockByClose;
    std::map<Key, std::size_t> m_blockByBreak;
    std::map<Key, std::vector<PrintItem>> m_prints;
    mutable std::string m_why; // the cause Refuse recorded for the current line
};

} // namespace sollum
