// The "Code Edit" dialog (template 290) as a Qt view: one tab per area of a copy of
// the loaded image, edited in place through the shared hex editor. The opener
// takes the copy back only on OK, so Cancel leaves its image as it was.
#pragma once

#include "tessaro/core/MemBuffer.h"
#include "tessaro/qtview/DialogView.h"
#include "tessaro/settings/ModifyCodeModel.h"

#include <memory>
#include <vector>

class CMainUI;

namespace Ui {
class ModifyCode;
}

namespace tessaro {
class CHexEdit;
}

namespace qtview {

class CModifyCodeUI final : public CDialogView {
    Q_OBJECT
public:
    // `image` is copied; `input` says what the main window knows (its lengths are
    // taken from the copy).
    CModifyCodeUI(QWidget* parent, DialogServices services, const CMemBuffer& image,
                  codeedit::CodeEditInput input);
    ~CModifyCodeUI() override;

    CMemBuffer m_oMemBuffer; // the copy being edited
    std::vector<codeedit::TabKind> m_nHexContent;

    tessaro::CHexEdit& Editor() const;
    void SelectTab(int index);
    const codeedit::TabSettings& Current() const { return m_current; }
    std::string Warning() const;

private:
    void SetupEditor(codeedit::TabKind kind);
    std::vector<BYTE>* BufferOf(codeedit::TabKind kind);

    std::unique_ptr<Ui::ModifyCode> m_ui;
    codeedit::CodeEditInput m_input;
    codeedit::TabSettings m_current;
};

// What the main window tells the dialog: its IC, switches, boot loader and lock map.
codeedit::CodeEditInput CodeEditInputOf(const CMainUI& main, int encodedFile);
// Runs the dialog over a copy of the main window's image; on OK the edited copy
// becomes its image (and its views are refreshed). The dialog's result.
int RunCodeEdit(CMainUI& main, QWidget* parent, DialogServices services, int encodedFile);

} // namespace qtview
