// The smart-programming dialog's controllers over a shipped IC with the view and
// host doubles: opening, list choices, a loaded program ROM and served worker runs.
#pragma once

#include "smart_dialog_fakes.h"
#include "smart_fixture.h"

#include "tessaro/settings/SmartDialogRules.h"
#include "tessaro/settings/SmartWriterRun.h"

#include <memory>
#include <optional>

namespace tessaro::test {

using namespace smartdlg;

class SmartDialogTest : public SmartTest {
protected:
    void Open(const std::string& ic, DialogSetup setup = {}, bool security = false) {
        Smart(ic);
        host = std::make_unique<FakeSmartHost>(info);
        host->security = security;
        if (security)
            setup.kind = DialogKind::Security;
        rules = std::make_unique<CSmartDialogRules>(*smart, info, *body, *host, dlg, setup);
        run = std::make_unique<CSmartWriterRun>(*rules, *smart, *host, dlg);
        rules->OnInitDialog();
    }
    void TearDown() override {
        run.reset();
        rules.reset();
        host.reset();
        info.FileBuf.pBufOfCod = nullptr;
        info.FileBuf.nSizeOfCod = 0;
        SmartTest::TearDown();
    }
    static int RowOf(const std::vector<SmartOp>& ops, SmartOp op) {
        const auto it = std::find(ops.begin(), ops.end(), op);
        return it == ops.end() ? -1 : static_cast<int>(it - ops.begin());
    }
    void Add(SmartOp op) {
        rules->SelectAvailable(RowOf(rules->Available(), op));
        rules->OnBtnOpAdd();
    }
    void Remove(SmartOp op) {
        rules->OnSelchangeListOpNow(RowOf(rules->Chosen(), op));
        rules->OnBtnOpDel();
    }
    void Choose(SmartOp op) { rules->OnSelchangeListOpNow(RowOf(rules->Chosen(), op)); }
    // A program ROM of `words` words, all zero unless `word` is set.
    void LoadRom(std::size_t words, std::optional<std::size_t> word = std::nullopt) {
        rom.assign(2 * words, 0);
        if (word)
            rom[2 * *word] = 0x12;
        info.FileBuf.pBufOfCod = rom.data();
        info.FileBuf.nSizeOfCod = static_cast<DWORD>(rom.size());
    }
    // Set Writer or Auto from the button, served until its worker has ended.
    int Press(int (CSmartWriterRun::*button)()) {
        const int started = ((*run).*button)();
        dlg.Serve(*run);
        return started;
    }
    std::vector<int> Funs() const {
        std::vector<int> out;
        for (const auto& c : host->calls)
            out.push_back(c[0]);
        return out;
    }
    // The after-run state every end must leave (busy flag, poll, controls, Brisalt).
    void ExpectRestored() {
        EXPECT_EQ(host->busy.load(), 0);
        EXPECT_TRUE(host->pollOn);
        EXPECT_FALSE(host->msgWndDialog);
        EXPECT_TRUE(dlg.enabled[IDC_SET_WRITER]);
        EXPECT_TRUE(dlg.enabled[IDC_LIST_NOW]);
        EXPECT_TRUE(host->canClose);
        EXPECT_EQ(dlg.offGuiCalls, 0);
    }

    FakeSmartView dlg;
    std::unique_ptr<FakeSmartHost> host;
    std::unique_ptr<CSmartDialogRules> rules;
    std::unique_ptr<CSmartWriterRun> run;
    std::vector<BYTE> rom;
};

} // namespace tessaro::test
