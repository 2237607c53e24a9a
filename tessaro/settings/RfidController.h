// The rules of the RFID window without a window: which RFID IC and option are
// shown, the value being edited and its range check, the save question, opening
// and saving option files, the downloads with the ID data block, the chip
// operations, the enabling by the window state and the hand-backs to the main
// window. Everything outside the window (the main window, the writer, the device
// database, dialogs and message boxes) is reached through RfidHost.
#pragma once

#include "tessaro/settings/RfidConfig.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace rfid {

// Control ids of the window's template (object names "idc_<id>").
inline constexpr int IDC_MCU = 1000;
inline constexpr int IDC_OPTION_LIST = 1001;
inline constexpr int IDC_OPT_TEXT = 1003;
inline constexpr int IDC_SETTING = 1248;
inline constexpr int IDC_OPT_NAME = 1249;
inline constexpr int IDC_OPT_BITS = 1250;
inline constexpr int IDC_OPT_UNIT = 1251;
inline constexpr int IDC_FIXED = 1257;
inline constexpr int IDC_NO_COUNT = 1025;
inline constexpr int IDC_COUNT_DOWN = 1026;
inline constexpr int IDC_COUNT_UP = 1027;
inline constexpr int IDC_BLANK = 1015;
inline constexpr int IDC_PROGRAM = 1010;
inline constexpr int IDC_VERIFY = 1013;
inline constexpr int IDC_READ = 1024;
inline constexpr int IDC_AUTO = 1017;
inline constexpr int IDC_CHK_BLANK = 1018;
inline constexpr int IDC_CHK_PROGRAM = 1020;
inline constexpr int IDC_CHK_VERIFY = 1252;
inline constexpr int IDC_RESET = 1198;
inline constexpr int IDC_SUCCESS = 1273;
inline constexpr int IDC_FAIL = 1274;
inline constexpr int IDC_TOTAL = 1035;
inline constexpr int IDC_EXIT = 2;

// Operations handed to and from the main window (its m_nMultiUIOp).
inline constexpr int OP_OPEN = 1;
inline constexpr int OP_OPEN_DOWNLOAD = 2;
inline constexpr int OP_SELECT_IC = 3;
inline constexpr int OP_NEW = 4;
inline constexpr int OP_NEW_PTIMER = 5;
inline constexpr int OP_UPLOAD = 6;
inline constexpr int OP_NOTHING = 16;

inline constexpr WPARAM kMsgPollDone = 0x113;       // the writer poll ended: refresh the enabling
inline constexpr WPARAM kMsgTextTranslated = 0x101; // a text already in the user's language

inline constexpr char kTitleSuffix[] = " for RFID";

// Writer operations of the window.
enum class WriterOp { Download, Upload, BlankCheck, Program, Verify, Read };

// Whether a chip operation may run in window state `state`: Program and Verify use the
// ID data block the writer holds and wait for it (state 1); Blank Check and Read need
// only the IC's description (state 1 or 2).
bool ChipOpAllowed(WriterOp op, DWORD state);

class RfidHost {
public:
    virtual ~RfidHost() = default;
    virtual std::string Translate(const std::string& english) = 0;
    // A writer text as the main window lists it: the message proper (in English)
    // and the note its markers stand for (the failing address in the IC's memory,
    // or the error and socket codes), already in the user's language.
    virtual void SplitWriterText(const std::string& raw, std::string& message, std::string& note) = 0;
    // String `id` of the string table, translated.
    virtual std::string LoadString(int id) = 0;
    // String `id` of the string table, translated, titled "Error".
    virtual void ShowMsgByID(int id) = 0;
    // The application's file-not-found message for `path`.
    virtual void ShowFileMissing(const std::string& path) = 0;
    // A message box (MB_* type); the button pressed (IDYES, ...).
    virtual int Message(const std::string& text, const std::string& caption, UINT type) = 0;

    virtual bool KnowsIC(const std::string& name) = 0;
    // The IC's description marks it as an RFID IC.
    virtual bool IsRfidIC(const std::string& name) = 0;
    // Makes `name` the current IC of the device database and of the global record.
    virtual bool SelectBody(const std::string& name) = 0;
    virtual std::string CurrentBody() = 0;

    // The device description for the writer (the main window's LoadDDF).
    virtual bool LoadDDF() = 0;
    virtual void ClearGlobalInfo() = 0;
    // Keeps the built description over ClearGlobalInfo, gives an IC with a data area a
    // blank (0xFF) data buffer, names the file after the IC and builds the file
    // information: what Select IC and Process does before its download.
    virtual void PrepareSelectedIC(const std::string& name) = 0;
    // The ID data block becomes the data buffer; the file information is built.
    virtual void PutDataBlock(const std::vector<BYTE>& block) = 0;
    virtual std::vector<BYTE> DataBlock() = 0;
    // One writer call with the poll stopped around it (a download also builds the
    // ROM image from the data buffer first; an upload brings the writer's IC, its
    // description and data buffer into the shared record); the operation layer's
    // result, 0 for success.
    virtual int Operate(WriterOp op) = 0;

    virtual bool Connected() = 0;
    virtual bool WriterInitialising() = 0;
    virtual std::string AppName() = 0;
    virtual std::string FileName() = 0;
    virtual void SetFileName(const std::string& path) = 0;
    virtual std::string CurrentFolder() = 0;
    virtual DWORD SWState() = 0;
    virtual void SetSWState(DWORD state) = 0;
    virtual void UpdatePC(DWORD op, int ok) = 0;

    // Dialogs: a path, or empty when cancelled.
    virtual std::string OpenFileDialog(int forDownload) = 0;
    virtual std::string SaveFileDialog() = 0;
    virtual std::string SelectICDialog() = 0;

    // Ends the window with an operation for the main window.
    virtual void ReturnToMainUI(int op, const std::string& param) = 0;
    // The main window's Exit; true when the program ends (the writer was not busy).
    virtual bool FileExit() = 0;
};

// The value control under group 1248.
struct ValueControl {
    enum Kind { None, Edit, List } kind = None;
    unsigned bits = 0;                // Edit: the option's width
    std::uint64_t value = 0;          // Edit: the value shown
    std::vector<std::string> choices; // List: the choices' texts
    int selected = -1;                // List: the row shown
};

struct RfidViewState {
    std::vector<std::string> ics;
    int curIc = -1;
    std::vector<std::string> options;
    int curOpt = -1;
    std::string optText; // 1003
    std::string fixed;   // 1257
    std::string optName; // 1249
    std::string optBits; // 1250
    std::string optUnit; // 1251
    ValueControl value;
    bool blank = false, program = false, verify = false, read = false, autoRun = false;
    bool menuWriter = false; // Select IC and Process, Open and Download, Download, Upload
    int pidCount = -1;
    std::string title;
};

class CRFIDCore {
public:
    explicit CRFIDCore(RfidHost& host) : m_host(host) {}

    // Start-up: loads the configuration and runs the handed-over operation; false
    // when the window must return to the main window (operation 16 has been given).
    bool OnInitDialog(const std::filesystem::path& programFolder, int multiUIOp, const std::string& param);

    // What the user has in the value control now (the view forwards every change).
    // A value that differs from the one the writer was given makes the writer's ID
    // data block stale at once, before the value is accepted.
    void SetEditText(const std::string& hex);
    void SetListRow(int row);

    void OnCloseupMcu(const std::string& icText);
    void OnSelchangeOptionList(int row);
    int StoreOptValue();
    int AskUserToSaveIfOptionModified();
    void OnFileNewRfid();
    void OnFileNew38T6();
    int OnFileSave();
    int OnFileSaveasEx();
    int FileOpen(int forDownload);
    void OnFileOpen();
    void OnOpendownload();
    int OnDownloadEx();
    void OnFileIcSelect();
    int DownloadSelectICData(const std::string& name);
    void OnUpload();
    void OnChipOp(WriterOp op);
    void OnRfidAuto() {}
    void OnClickPIDCount(int mode) { m_nPidCount = mode; }
    void OnBtnResetPc();
    // Exit ends the whole program through the main window; this window ends with it
    // (the main window then sees operation 17 and stays hidden).
    void OnFileExit();
    // A message of the writer operations; true when the view should refresh.
    bool CommMessage(WPARAM code, const std::string& text);

    int OpenROP(const std::string& path);
    int SaveROP(const std::string& path, int skipCheck);

    RfidViewState State() const;
    const RfidMap& Map() const { return m_mRFIDMap; }
    _RFID_IC_INFO* CurrentConfig() const { return m_pstCurBodyCfg; }
    int Modified() const { return m_bModified; }
    // The window has handed over to the main window and must end.
    bool Ended() const { return m_bEnded; }
    // Changes whenever the value control is made anew (another option or IC).
    int ValueSerial() const { return m_valueSerial; }
    // Whether Save writes the current file name without asking: a file this window
    // opened or saved, or the one it made for Select IC and Process.
    bool HasNamedFile() const;

    int m_bChkBlank = 1, m_bChkProgram = 1, m_bChkVerify = 1;
    int m_nPidCount = -1;

private:
    // How far a download came: whether what it needs was prepared (a failure has been
    // shown and nothing reached the writer) and whether the writer took it.
    struct DownloadResult {
        bool prepared = false;
        bool written = false;
    };
    DownloadResult Download();
    DownloadResult SelectICAndDownload(const std::string& name);
    int HandleMultiUIOp(int op, const std::string& param);
    int MakeNewFile();
    void ShowIC(const std::string& name);
    void ClearOptionUIControl();
    void ReturnToMainUI(int op, const std::string& param);
    void RefreshTitle(bool withFile) { m_bTitleFile = withFile; }
    // What the window shows no longer matches the ID data block the writer holds.
    void WriterDataStale();
    // The pending value of the value control, when it is one the option can take.
    std::optional<std::uint64_t> PendingValue() const;
    // Whether the value control shows another value than the option holds.
    bool PendingDiffers() const;
    // The file name of data that belongs to no file yet: the IC's name in the
    // current folder, saved only through the chooser.
    void NameUnsavedFile(const std::string& stem);
    _RFID_IC_INFO* FindConfig(const std::string& name) const;

    RfidHost& m_host;
    RfidMap m_mRFIDMap;
    _RFID_IC_INFO* m_pstCurBodyCfg = nullptr;
    std::string m_curBodyName;
    int m_nCurBody = -1;
    _RFID_OPT* m_pstCurOpt = nullptr;
    int m_nCurOpt = -1;
    int m_bModified = 0;
    std::string m_editText;
    int m_listRow = -1;
    ValueControl m_value;
    std::string m_optText; // 1003 in English: the option's text or the writer's last text
    std::string m_optNote; // what the writer's markers said, shown after the text
    bool m_bTitleFile = false;
    std::string m_namedFile; // the file name Save writes without asking (HasNamedFile)
    bool m_bEnded = false;
    int m_valueSerial = 0;
};

// The hexadecimal text of an ID edit ("12-34-56", separators ignored); nothing
// when it holds another character or more than 64 bits.
std::optional<std::uint64_t> ParseIdText(const std::string& text);
// The range message: string 63 then the largest value in all its digits and "h".
std::string RangeText(const std::string& prefix, unsigned bits);

} // namespace rfid
