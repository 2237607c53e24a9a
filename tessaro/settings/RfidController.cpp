#include "tessaro/settings/RfidController.h"

#include "common/GlobalInfo.h"
#include "common/HexDigit.h"
#include "tessaro/resources/StringIds.h"
#include "tessaro/settings/RfidIdBlock.h"
#include "tessaro/settings/RfidOptionFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace rfid {

namespace {

// The extension of the option files the window names itself.
constexpr char kRopSaveExt[] = ".ROP";

std::string Hex(std::uint64_t v, int digits = 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*llX", digits, static_cast<unsigned long long>(v));
    return buf;
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

std::optional<std::uint64_t> ParseIdText(const std::string& text) {
    std::uint64_t v = 0;
    for (const char c : text) {
        if (c == '-' || c == ' ')
            continue;
        const int digit = quillon::HexDigitValue(c);
        if (digit == quillon::kNotADigit || (v >> 60))
            return std::nullopt;
        v = (v << 4) | static_cast<unsigned>(digit);
    }
    return v;
}

bool ChipOpAllowed(WriterOp op, DWORD state) {
    switch (op) {
    case WriterOp::Program:
    case WriterOp::Verify:
        return state == 1;
    case WriterOp::BlankCheck:
    case WriterOp::Read:
        return state == 1 || state == 2;
    default:
        return true;
    }
}

std::string RangeText(const std::string& prefix, unsigned bits) {
    // The largest value in full: options reach 56 bits and more, past what 32 bits hold.
    std::string p = prefix;
    if (!p.empty() && p.back() != ' ')
        p += ' ';
    return p + Hex(MakeMask(bits)) + "h";
}

_RFID_IC_INFO* CRFIDCore::FindConfig(const std::string& name) const {
    const auto it = m_mRFIDMap.find(name);
    return it == m_mRFIDMap.end() ? nullptr : it->second.get();
}

void CRFIDCore::ReturnToMainUI(int op, const std::string& param) {
    m_bEnded = true;
    m_host.ReturnToMainUI(op, param);
}

bool CRFIDCore::OnInitDialog(const std::filesystem::path& programFolder, int multiUIOp,
                             const std::string& param) {
    const LoadResult loaded = LoadRfidCFG(
        programFolder, [this](const std::string& n) { return m_host.KnowsIC(n); }, m_mRFIDMap);
    if (!loaded.ok) {
        m_host.ShowMsgByID(loaded.msgId);
        ReturnToMainUI(OP_NOTHING, "");
        return false;
    }
    if (!HandleMultiUIOp(multiUIOp, param)) {
        if (!m_bEnded)
            ReturnToMainUI(OP_NOTHING, "");
        return false;
    }
    if (m_bEnded)
        return false;
    if (!m_pstCurBodyCfg) {
        // The entry that begins with the current IC's name, else the first.
        const std::string cur = m_host.CurrentBody();
        std::string pick = m_mRFIDMap.empty() ? std::string() : m_mRFIDMap.begin()->first;
        for (const auto& [name, ic] : m_mRFIDMap)
            if (!cur.empty() && name.starts_with(cur)) {
                pick = name;
                break;
            }
        if (!pick.empty())
            ShowIC(pick);
    }
    m_host.UpdatePC(0, 0);
    return true;
}

int CRFIDCore::HandleMultiUIOp(int op, const std::string& param) {
    m_host.SetSWState(0);
    switch (op) {
    case OP_OPEN:
        return OpenROP(param);
    // A writer that refuses the download leaves the window open on what was opened,
    // in state 0, for the user to try again; only a failure before it hands back.
    case OP_OPEN_DOWNLOAD:
        return OpenROP(param) && Download().prepared;
    case OP_SELECT_IC:
        return SelectICAndDownload(param).prepared;
    case OP_NEW:
        return MakeNewFile();
    case OP_UPLOAD: {
        const std::string name = m_host.CurrentBody();
        _RFID_IC_INFO* cfg = FindConfig(name);
        if (cfg && DataToOption(*cfg, m_host.DataBlock())) {
            ShowIC(name);
            m_bModified = 1;
            // The chip's values belong to no file yet, not to the main window's last one.
            NameUnsavedFile(name);
            RefreshTitle(true);
        } else {
            m_host.ShowMsgByID(IDS_BAD_ID_VALUE);
        }
        m_host.SetSWState(1);
        return 1;
    }
    default:
        return 1;
    }
}

void CRFIDCore::ClearOptionUIControl() {
    ++m_valueSerial;
    m_value = {};
    m_editText.clear();
    m_listRow = -1;
}

void CRFIDCore::ShowIC(const std::string& name) {
    m_host.SelectBody(name);
    _RFID_IC_INFO* cfg = FindConfig(name);
    if (!cfg)
        return;
    m_pstCurBodyCfg = cfg;
    m_curBodyName = name;
    m_pstCurOpt = nullptr;
    m_nCurOpt = -1;
    ClearOptionUIControl();
    m_nCurBody = static_cast<int>(std::distance(m_mRFIDMap.begin(), m_mRFIDMap.find(name)));
    OnSelchangeOptionList(0);
}

void CRFIDCore::OnCloseupMcu(const std::string& icText) {
    if (m_pstCurBodyCfg && icText == m_curBodyName)
        return;
    if (!StoreOptValue())
        return;
    if (AskUserToSaveIfOptionModified() == IDCANCEL)
        return;
    if (m_pstCurBodyCfg)
        ClearSingleBodyOptionValue(*m_pstCurBodyCfg);
    ClearOptionUIControl();
    ShowIC(icText);
    // Another IC's values belong to neither the file shown nor the description the
    // writer holds: they begin a new file, and the chip operations wait for a download.
    if (m_curBodyName == icText)
        MakeNewFile();
}

void CRFIDCore::OnSelchangeOptionList(int row) {
    if (!StoreOptValue() || !m_pstCurBodyCfg)
        return;
    std::vector<_RFID_OPT*> open;
    for (const auto& o : m_pstCurBodyCfg->mOptMap)
        if (o->bOpen)
            open.push_back(o.get());
    if (row < 0 || row >= static_cast<int>(open.size()))
        return;
    m_nCurOpt = row;
    m_pstCurOpt = open[static_cast<std::size_t>(row)];
    m_optText = m_pstCurOpt->strOptText;
    m_optNote.clear();
    ClearOptionUIControl();
    if (m_pstCurOpt->byValueMode == TYPE_IN) {
        m_value.kind = ValueControl::Edit;
        m_value.bits = m_pstCurOpt->wSubOptNum;
        if (m_pstCurOpt->dw64UserValue > MakeMask(m_value.bits)) {
            m_host.ShowMsgByID(IDS_BAD_ID_VALUE);
            return;
        }
        m_value.value = m_pstCurOpt->dw64UserValue;
        m_editText = Hex(m_value.value);
    } else {
        m_value.kind = ValueControl::List;
        m_value.selected = 0;
        for (std::size_t i = 0; i < m_pstCurOpt->pstSubOpt.size(); ++i) {
            m_value.choices.push_back(m_pstCurOpt->pstSubOpt[i].strSubOptName);
            if (m_pstCurOpt->pstSubOpt[i].dwMask == m_pstCurOpt->dw64UserValue)
                m_value.selected = static_cast<int>(i);
        }
        m_listRow = m_value.choices.empty() ? -1 : m_value.selected;
    }
}

std::optional<std::uint64_t> CRFIDCore::PendingValue() const {
    if (!m_pstCurOpt)
        return std::nullopt;
    if (m_value.kind == ValueControl::Edit) {
        const auto typed = ParseIdText(m_editText);
        if (!typed || *typed > MakeMask(m_value.bits))
            return std::nullopt;
        return typed;
    }
    if (m_value.kind == ValueControl::List && m_listRow >= 0 &&
        m_listRow < static_cast<int>(m_pstCurOpt->pstSubOpt.size()))
        return m_pstCurOpt->pstSubOpt[static_cast<std::size_t>(m_listRow)].dwMask;
    return m_pstCurOpt->dw64UserValue;
}

void CRFIDCore::WriterDataStale() {
    // The description stays the IC's; only the ID data block is another's now.
    if (m_host.SWState() == 1)
        m_host.SetSWState(2);
}

bool CRFIDCore::PendingDiffers() const {
    if (!m_pstCurOpt)
        return false;
    const auto pending = PendingValue();
    // A typed text the option cannot take is no value the writer holds; a list
    // without a row shows none.
    if (!pending)
        return m_value.kind == ValueControl::Edit;
    return *pending != m_pstCurOpt->dw64UserValue;
}

void CRFIDCore::SetEditText(const std::string& hex) {
    m_editText = hex;
    if (m_value.kind == ValueControl::Edit && PendingDiffers())
        WriterDataStale();
}

void CRFIDCore::SetListRow(int row) {
    m_listRow = row;
    if (m_value.kind == ValueControl::List && PendingDiffers())
        WriterDataStale();
}

int CRFIDCore::StoreOptValue() {
    if (!m_pstCurOpt)
        return 1;
    std::uint64_t value = m_pstCurOpt->dw64UserValue;
    if (m_value.kind == ValueControl::Edit) {
        const auto typed = ParseIdText(m_editText);
        if (!typed || *typed > MakeMask(m_value.bits)) {
            m_host.Message(RangeText(m_host.LoadString(IDS_RANGE), m_value.bits), m_host.Translate("Error"),
                           MB_OK | MB_ICONERROR);
            return 0;
        }
        value = *typed;
    } else if (m_value.kind == ValueControl::List && m_listRow >= 0 &&
               m_listRow < static_cast<int>(m_pstCurOpt->pstSubOpt.size())) {
        value = m_pstCurOpt->pstSubOpt[static_cast<std::size_t>(m_listRow)].dwMask;
    }
    if (value != m_pstCurOpt->dw64UserValue) {
        m_pstCurOpt->dw64UserValue = value;
        m_value.value = value;
        m_bModified = 1;
        WriterDataStale();
    }
    return 1;
}

int CRFIDCore::AskUserToSaveIfOptionModified() {
    int answer = IDNO;
    // Values the writer does not hold (state 1 is a download or an upload of them)
    // would be lost without a word.
    if (m_bModified && m_host.SWState() != 1) {
        answer = m_host.Message(m_host.LoadString(IDS_SAVE_QUESTION), m_host.Translate("Save Prompt"),
                                MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDYES && !OnFileSaveasEx())
            answer = IDCANCEL;
    }
    if (answer == IDNO)
        m_bModified = 0;
    return answer;
}

void CRFIDCore::NameUnsavedFile(const std::string& stem) {
    m_host.SetFileName((std::filesystem::path(m_host.CurrentFolder()) / (stem + kRopSaveExt)).string());
    m_namedFile.clear();
}

bool CRFIDCore::HasNamedFile() const {
    return !m_namedFile.empty() && m_host.FileName() == m_namedFile;
}

void CRFIDCore::OnFileExit() {
    // Values changed and not in the writer are offered for saving, as before a new file.
    if (!StoreOptValue() || AskUserToSaveIfOptionModified() == IDCANCEL)
        return;
    if (m_host.FileExit())
        m_bEnded = true;
}

int CRFIDCore::MakeNewFile() {
    m_host.ClearGlobalInfo();
    NameUnsavedFile("Untitle");
    if (!m_curBodyName.empty())
        m_host.SelectBody(m_curBodyName);
    m_host.SetSWState(0);
    RefreshTitle(true);
    return 1;
}

void CRFIDCore::OnFileNewRfid() {
    if (!StoreOptValue() || AskUserToSaveIfOptionModified() == IDCANCEL)
        return;
    MakeNewFile();
    if (m_pstCurBodyCfg)
        ClearSingleBodyOptionValue(*m_pstCurBodyCfg);
    m_bModified = 0;
    m_nPidCount = 0;
    m_pstCurOpt = nullptr;
    ClearOptionUIControl();
    OnSelchangeOptionList(0);
}

void CRFIDCore::OnFileNew38T6() {
    if (!StoreOptValue() || AskUserToSaveIfOptionModified() == IDCANCEL)
        return;
    ReturnToMainUI(OP_NEW_PTIMER, "");
}

int CRFIDCore::SaveROP(const std::string& path, int skipCheck) {
    if (!skipCheck && !StoreOptValue())
        return 0;
    if (!m_pstCurBodyCfg)
        return 0;
    if (!rfid::SaveROP(path, m_host.AppName(), *m_pstCurBodyCfg, m_nPidCount)) {
        m_host.ShowMsgByID(IDS_ERR_SAVE_FILE);
        return 0;
    }
    m_bModified = 0;
    m_host.SetFileName(path);
    m_namedFile = path;
    return 1;
}

int CRFIDCore::OnFileSave() {
    // A file the user never named is named now, never written over one of that name.
    if (!HasNamedFile())
        return OnFileSaveasEx();
    const int ok = SaveROP(m_host.FileName(), 0);
    if (ok)
        RefreshTitle(true);
    return ok;
}

int CRFIDCore::OnFileSaveasEx() {
    const std::string path = m_host.SaveFileDialog();
    if (path.empty())
        return 0;
    const int ok = SaveROP(path, 0);
    if (ok)
        RefreshTitle(true);
    return ok;
}

int CRFIDCore::OpenROP(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        m_host.ShowFileMissing(path);
        return 0;
    }
    // The file is read whole before anything shown or loaded is touched: a bad file
    // leaves the values and the loaded data as they were.
    RopContent content;
    if (!ReadROP(path, m_mRFIDMap, m_curBodyName, content)) {
        m_host.ShowMsgByID(IDS_INVALID_FILE);
        return 0;
    }
    m_host.ClearGlobalInfo();
    m_host.SetSWState(0);
    _RFID_IC_INFO* cfg = FindConfig(content.icName);
    ClearSingleBodyOptionValue(*cfg);
    for (const auto& [name, value] : content.values)
        cfg->mOptMap.Find(name)->dw64UserValue = value;
    if (content.pidCount)
        m_nPidCount = *content.pidCount;
    m_pstCurBodyCfg = nullptr;
    ShowIC(content.icName);
    m_bModified = 0;
    m_host.SetFileName(path);
    m_namedFile = path;
    RefreshTitle(true);
    return 1;
}

int CRFIDCore::FileOpen(int forDownload) {
    const std::string path = m_host.OpenFileDialog(forDownload);
    if (path.empty())
        return 0;
    // Unsaved edits are offered for saving before a file replaces them, here or in
    // the main window.
    if (!StoreOptValue() || AskUserToSaveIfOptionModified() == IDCANCEL)
        return 0;
    const std::string ext = Lower(std::filesystem::path(path).extension().string());
    if (ext != kRopExt) {
        ReturnToMainUI(forDownload ? OP_OPEN_DOWNLOAD : OP_OPEN, path);
        return 0;
    }
    return OpenROP(path);
}

void CRFIDCore::OnFileOpen() {
    FileOpen(0);
}

void CRFIDCore::OnOpendownload() {
    if (FileOpen(1) == 1)
        OnDownloadEx();
}

int CRFIDCore::OnDownloadEx() {
    // Success only when the writer took it: Open and Download reports on this.
    const DownloadResult r = Download();
    return r.prepared && r.written ? 1 : 0;
}

CRFIDCore::DownloadResult CRFIDCore::Download() {
    if (!StoreOptValue())
        return {};
    if (!m_host.LoadDDF()) {
        m_host.ShowMsgByID(IDS_DOWNLOAD_DRIVER_FAILED);
        return {};
    }
    if (!m_pstCurBodyCfg)
        return {};
    m_host.PutDataBlock(OptionToData(*m_pstCurBodyCfg));
    m_host.SetSWState(0);
    const int rc = m_host.Operate(WriterOp::Download);
    if (rc == 0) {
        m_host.SetSWState(1);
        // A value changed while the download ran is not the one the writer got.
        if (PendingDiffers())
            WriterDataStale();
    }
    return {true, rc == 0};
}

int CRFIDCore::DownloadSelectICData(const std::string& name) {
    const DownloadResult r = SelectICAndDownload(name);
    return r.prepared && r.written ? 1 : 0;
}

CRFIDCore::DownloadResult CRFIDCore::SelectICAndDownload(const std::string& name) {
    if (!m_host.IsRfidIC(name)) {
        ReturnToMainUI(OP_SELECT_IC, name);
        return {true, true};
    }
    m_host.SelectBody(name);
    if (!m_host.LoadDDF()) {
        m_host.ShowMsgByID(IDS_DOWNLOAD_DRIVER_FAILED);
        return {};
    }
    m_host.SetSWState(0);
    m_host.PrepareSelectedIC(name);
    // The selection's file, which the program made in the temporary folder.
    m_namedFile = m_host.FileName();
    if (FindConfig(name) && name != m_curBodyName) {
        if (m_pstCurBodyCfg)
            ClearSingleBodyOptionValue(*m_pstCurBodyCfg);
        m_pstCurBodyCfg = nullptr;
        ShowIC(name);
    }
    RefreshTitle(false);
    const int rc = m_host.Operate(WriterOp::Download);
    if (rc == 0)
        m_host.SetSWState(2);
    return {true, rc == 0};
}

void CRFIDCore::OnFileIcSelect() {
    if (!StoreOptValue())
        return;
    // The selection replaces the values shown: changes not in the writer are offered
    // once an IC is chosen, so a cancelled dialog leaves them changed and unsaved.
    const std::string name = m_host.SelectICDialog();
    if (name.empty() || AskUserToSaveIfOptionModified() == IDCANCEL)
        return;
    DownloadSelectICData(name);
}

void CRFIDCore::OnUpload() {
    // The upload replaces the values shown: changes not in the writer are offered first.
    if (!StoreOptValue() || AskUserToSaveIfOptionModified() == IDCANCEL)
        return;
    // What the writer holds now, a Read's chip data included, never the window's own
    // copy of what it last downloaded.
    if (m_host.Operate(WriterOp::Upload) != 0) {
        // The writer's texts said why; the window keeps its IC and values, which the
        // writer may no longer hold.
        m_host.SelectBody(m_curBodyName);
        m_host.SetSWState(0);
        return;
    }
    RefreshTitle(false);
    const std::string name = m_host.CurrentBody();
    if (!m_host.IsRfidIC(name)) {
        ReturnToMainUI(OP_UPLOAD, "");
        return;
    }
    _RFID_IC_INFO* cfg = FindConfig(name);
    if (!cfg || !DataToOption(*cfg, m_host.DataBlock())) {
        m_host.ShowMsgByID(IDS_BAD_ID_VALUE);
        m_host.SelectBody(m_curBodyName);
        m_host.SetSWState(0);
        return;
    }
    if (m_pstCurBodyCfg && m_pstCurBodyCfg != cfg)
        ClearSingleBodyOptionValue(*m_pstCurBodyCfg);
    m_pstCurBodyCfg = nullptr;
    m_host.SetSWState(1);
    ShowIC(name);
    m_bModified = 1;
    // The chip's values belong to no file yet.
    NameUnsavedFile(name);
    RefreshTitle(true);
}

void CRFIDCore::OnChipOp(WriterOp op) {
    // A value typed and not yet accepted counts: the chip gets only what the writer
    // holds, so Program and Verify wait for a download of what the window shows.
    if (!StoreOptValue() || !ChipOpAllowed(op, m_host.SWState()))
        return;
    const int rc = m_host.Operate(op);
    if (op == WriterOp::Program && rc == 0)
        m_host.UpdatePC(1, 1);
}

void CRFIDCore::OnBtnResetPc() {
    if (m_host.Message(m_host.LoadString(41), m_host.Translate("Warning"), MB_YESNO | MB_ICONWARNING) ==
        IDYES)
        m_host.UpdatePC(2, 0);
}

bool CRFIDCore::CommMessage(WPARAM code, const std::string& text) {
    // Texts the application sends already translated are shown as well: every text
    // of an operation belongs in the window's message line.
    if (code == FUN_MSG_TEXT) {
        // Kept in English and translated when shown, so a language switch reaches
        // it; the markers of an address or a code become their note, never shown raw.
        m_host.SplitWriterText(text, m_optText, m_optNote);
        return true;
    }
    if (code == kMsgTextTranslated) {
        m_optText = text;
        m_optNote.clear();
        return true;
    }
    return code == kMsgPollDone;
}

RfidViewState CRFIDCore::State() const {
    RfidViewState s;
    for (const auto& [name, ic] : m_mRFIDMap)
        s.ics.push_back(name);
    s.curIc = m_nCurBody;
    if (m_pstCurBodyCfg)
        for (const auto& o : m_pstCurBodyCfg->mOptMap) {
            if (o->bOpen)
                s.options.push_back(o->strOptName);
            else
                s.fixed += o->strOptName + ": " + Hex(o->dw64UserValue) + "H\n";
        }
    s.curOpt = m_nCurOpt;
    // The texts beside the value control follow the language in force whenever the
    // window is refreshed, not only when an option or IC is chosen again.
    s.optText = m_optText.empty() ? std::string() : m_host.Translate(m_optText) + m_optNote;
    s.value = m_value;
    if (m_pstCurOpt) {
        s.optName = m_pstCurOpt->strOptName;
        if (m_value.kind == ValueControl::Edit) {
            s.optBits = m_host.Translate("Bits: %d");
            const auto at = s.optBits.find("%d");
            if (at != std::string::npos)
                s.optBits.replace(at, 2, std::to_string(m_value.bits));
            s.optUnit = "H";
        }
    }
    const DWORD state = m_host.SWState();
    s.blank = ChipOpAllowed(WriterOp::BlankCheck, state);
    s.read = ChipOpAllowed(WriterOp::Read, state);
    s.program = ChipOpAllowed(WriterOp::Program, state);
    s.verify = ChipOpAllowed(WriterOp::Verify, state);
    s.autoRun = state == 1 || state == 2;
    // Counting the Product ID up or down leaves Auto to the counting.
    if (m_nPidCount == 1 || m_nPidCount == 2)
        s.autoRun = false;
    s.menuWriter = m_host.Connected() && !m_host.WriterInitialising();
    s.pidCount = m_nPidCount;
    s.title = m_host.AppName() + kTitleSuffix;
    // The file by its full path, as the main window names its own: a bare name does
    // not tell a user which of two same-named files the window saves to.
    if (m_bTitleFile && !m_host.FileName().empty())
        s.title += "  -  " + m_host.FileName();
    return s;
}

} // namespace rfid
