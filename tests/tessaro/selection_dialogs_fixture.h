// What the selection-dialog widget and screenshot tests share: recorded message
// boxes and translations, and ICs with the facts the dialogs read.
#pragma once

#include "settings_dialogs_fixture.h"
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/qtview/ICSelectDlg.h"
#include "tessaro/qtview/RangDlg.h"
#include "tessaro/qtview/SelectPackDlg.h"
#include "tessaro/qtview/WarningDlgs.h"
#include "tessaro/settings/PackageChoice.h"

#include <cstring>
#include <fstream>
#include <map>
#include <vector>

namespace qtview::test {

// QZ33B4: partial-lock units 1.2{5} and 1.3{6-9}, 0x1000 program words.
struct Qz33b4 {
    _stPARTIALLOCK units[2] = {{1, 2, 5, 5}, {1, 3, 6, 9}};
    _stPARTIALLOCKARY ary{2, units};
    _stBODYINFO ic{};
    Qz33b4() {
        std::strcpy(ic.szBody, "QZ33B4");
        ic.nSizeOfCode = 0x1000;
        ic.byProgramIdx = 3;
        ic.stProgramming.wDataClk = 0x400;
        ic.pPartialLockAry = &ary;
    }
};

// The package list of the fictional IC: a socket package without a picture, one
// with a picture that converts to DIP, and the five in-circuit adapters.
struct PackIc {
    DWORD rows[7] = {1, 2, 3, 4, 5, 6, 7};
    _stPACKLIST list{7, rows, 0};
    selpack::SelectPackInput Input(DWORD writerType = writer::WRITER_KESTRANE) {
        return {.nTrim3V = 2,
                .bShow3V = 0,
                .writerType = writerType,
                .packList = &list,
                .packages = {{"8DIP", 0},
                             {"16SOP-A", 1},
                             {"ICP(Harrel-1)", 0},
                             {"ICP(Harrel-2)", 0},
                             {"ICP(Harrel-3)", 0},
                             {"ICP(Harrel-4)", 0},
                             {"ICP(Harrel-5)", 0}},
                .trimVolt = "1,2,3.0V,3.3V,0,1,5.0V",
                .byProgramSet = 4,
                .wProgramVDD = 0x0500};
    }
};

class SelectionDialogTest : public DialogTest {
protected:
    void SetUp() override { CSelectPackDlg::ResetPackageMemory(); }
    void TearDown() override { CSelectPackDlg::ResetPackageMemory(); }
    // Translation through a language file's "key=value" lines ("#n" a line break).
    DialogServices LanguageServices(const std::string& langFile) {
        DialogServices s = Services();
        std::map<std::string, std::string> table;
        std::ifstream in(langFile);
        for (std::string line; std::getline(in, line);) {
            const auto eq = line.find('=');
            if (eq != std::string::npos && !line.starts_with(";"))
                table.emplace(line.substr(0, eq), line.substr(eq + 1));
        }
        s.translate = [table](const std::string& text) {
            const auto it = table.find(text);
            return it != table.end() ? it->second : text;
        };
        s.translateFormat = s.translate;
        return s;
    }
    static std::string LangFile(const char* name) {
        return std::string(QUILLON_SOURCE_DIR) + "/data/languages/" + name;
    }
    DialogServices AnsweringServices(int answer) {
        DialogServices s = Services();
        s.messageBox = [this, answer](QWidget*, const std::string& text, const std::string& caption,
                                      UINT type) {
            boxes.push_back({text, caption, type});
            return answer;
        };
        return s;
    }
};

} // namespace qtview::test
