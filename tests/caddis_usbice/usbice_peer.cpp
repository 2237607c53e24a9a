// The other process of the USB emulator tests: Caddis linked, the emulator
// reached through PINDLE_SIM. Reads commands from standard input, one a line,
// and answers each with one line:
//   connect | disconnect | xconnect PORT | getport | write-ram ADDR VALUE | read-ram ADDR
//   quit
// read-ram answers "<result> <value>".
#include "caddis/Caddis.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include <csignal>

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        std::string answer = "?";
        if (verb == "connect") {
            answer = std::to_string(UIF_ConnectToUSBICE());
        } else if (verb == "disconnect") {
            answer = std::to_string(UIF_DisconnectUSBICE());
        } else if (verb == "xconnect") {
            int port = 0;
            in >> port;
            answer = std::to_string(xconnect(port));
        } else if (verb == "getport") {
            answer = std::to_string(getport());
        } else if (verb == "write-ram") {
            unsigned address = 0, value = 0;
            in >> address >> value;
            answer = std::to_string(UIF_WriteRAM(address, static_cast<BYTE>(value)));
        } else if (verb == "read-ram") {
            unsigned address = 0;
            in >> address;
            BYTE b = 0;
            const int ok = UIF_ReadXSpaceByte(2, address, &b);
            answer = std::to_string(ok) + " " + std::to_string(b);
        } else if (verb == "quit") {
            std::printf("bye\n");
            return 0;
        }
        std::printf("%s\n", answer.c_str());
        std::fflush(stdout);
    }
    return 0;
}
