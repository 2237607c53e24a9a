// Another process with Caddis loaded through LoadLibrary, for the tests that
// need one: it reads commands line by line and answers each with one line.
//   load PATH          -> 1 or 0
//   xconnect N         -> "<result> <message boxes so far>"
//   read_pc            -> "<result> <message boxes so far>"
#include "platform/module.h"
#include "platform/msgbox.h"

#include <iostream>
#include <sstream>
#include <string>

int main() {
    int boxes = 0;
    platform::SetMessageBoxHandler([&](HWND, const std::string& text, const std::string&, UINT) {
        ++boxes;
        std::cerr << "box: " << text << "\n";
        return IDOK;
    });
    HMODULE caddis = nullptr;
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        if (verb == "load") {
            std::string path;
            in >> path;
            caddis = LoadLibrary(path);
            std::cout << (caddis ? 1 : 0) << std::endl;
        } else if (verb == "xconnect" && caddis) {
            int port = 0;
            in >> port;
            auto fn = platform::GetProc<int (*)(int)>(caddis, "xconnect");
            std::cout << fn(port) << " " << boxes << std::endl;
        } else if (verb == "read_pc" && caddis) {
            auto fn = platform::GetProc<int (*)()>(caddis, "Read_pc");
            std::cout << fn() << " " << boxes << std::endl;
        } else {
            std::cout << "?" << std::endl;
        }
    }
    return 0;
}
