// iclist FOLDER [NAME]: builds the IC list from the newest drivers in FOLDER as the
// main window does at start-up (or, with NAME, as a console command naming that
// IC does) and prints how many ICs it holds. The name cache goes to FOLDER/appdata.
#include "tessaro/core/BodyInfo.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: iclist FOLDER [NAME]\n");
        return 2;
    }
    CDevDbHost host;
    host.m_programFolder = argv[1];
    host.m_localAppData = std::filesystem::path(argv[1]) / "appdata";
    CBodyInfo db(host);
    if (db.InitalMCUNameMaptoID(argc == 3 ? argv[2] : "") != 1) {
        std::fprintf(stderr, "iclist: no IC list from the drivers in %s\n", argv[1]);
        return 1;
    }
    std::printf("%zu ICs\n", static_cast<std::size_t>(db.GetBodyIDMap()->GetCount()));
    return 0;
}
