// Dolvar's help: the console-command table's lines, printed and nothing more. What
// a parameter does is decided by Tessaro's command processor.
#include "dolvar/Dispatcher.h"

namespace dolvar {

namespace {

void HelpLine(std::FILE* out, const std::string& text) {
    std::fputs(text.c_str(), out);
    std::fputc('\n', out);
}

} // namespace

void PrintCommandHelp(DWORD code, std::FILE* out) {
    HelpLine(out, "");
    for (const consolecmd::Command& command : consolecmd::Commands()) {
        if (command.code != code) {
            continue;
        }
        if (command.title == nullptr) {
            return; // a command without help prints the empty line only
        }
        HelpLine(out, command.title);
        if (command.dashes > 0) {
            HelpLine(out, std::string(static_cast<std::size_t>(command.dashes), '-'));
        }
        for (const char* text : command.help) {
            HelpLine(out, text);
        }
        return;
    }
    HelpLine(out, "Writer Command Parameter..");
    for (const consolecmd::Command& command : consolecmd::Commands()) {
        if (command.summary != nullptr) {
            HelpLine(out, std::string(command.name) + " : " + command.summary);
        }
    }
    HelpLine(out, "");
    HelpLine(out, "Usage: 1. $ dolvar -Command /Parameter");
    HelpLine(out, "          e.g. $ dolvar -D /FQZ20M8.MTP /W2");
    HelpLine(out, "       2. Type command/? to retrieve further information of command");
    HelpLine(out, "          e.g. $ dolvar -P/?");
}

} // namespace dolvar
