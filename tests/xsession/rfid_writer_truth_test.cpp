// The RFID and P-Timer windows of the real launcher hold to what the writer holds
// and to the files the user named: an ID typed after a download never reaches the
// chip as the writer's older one, another IC in the list never saves over the file
// shown, a file the user never named is saved only through the chooser, and an
// Upload after a Read shows the chip.
#include "tests/xsession/cases.h"

#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using xsession::XWindow;
using xsession_cases::Contents;

class RfidWriterTruth : public xsession_cases::PrivateFolderSession {
protected:
    // Where the layout file places the controls, below the menu bar.
    struct Place {
        int x, y;
    };
    static constexpr Place kBlankCheck{262, 393};
    static constexpr Place kProgram{368, 393};
    static constexpr Place kRead{368, 434};
    static constexpr Place kValue{380, 246}; // the typed value of the option shown (ProductID)
    static constexpr Place kIcList{160, 66};

    // File > New > RFID in the main window: the window for QZ5H1, its ProductID shown.
    XWindow OpenRfid(const std::string& shot) {
        Focus(MainWindow());
        EXPECT_TRUE(OpenMenu("alt+f").has_value()) << "File did not open";
        Key("Right Return");
        const XWindow rfid = WaitForWindow("for RFID");
        WaitUntilPainted(rfid, shot);
        return rfid;
    }
    // `hex` typed over the ProductID from its first digit, as the edit takes digits.
    void TypeValue(const XWindow& rfid, const std::string& hex) {
        Click(rfid, kValue.x, kValue.y);
        Key("Home");
        Type(hex);
    }
    // The ProductID the window shows, as a user copies it.
    std::string ShownValue(const XWindow& rfid) {
        Click(rfid, kValue.x, kValue.y);
        // Asked again until it shows what is wanted: a copy while the window works is
        // answered only later.
        return Copy("ctrl+a ctrl+c", 5s);
    }
    // The first bytes of the writer's data store and of the chip's data area.
    std::string Store(int length = 10) {
        const SimAnswer answer = AskSim("store writer=1 kind=0 offset=0 length=" + std::to_string(length));
        if (answer.ok)
            return answer.text;
        // Nothing downloaded yet, or a download replaces the store right now.
        EXPECT_EQ(answer.text, "not stored");
        return {};
    }
    std::string Chip(int length = 10) {
        return Sim("chip writer=1 area=2 offset=0 length=" + std::to_string(length));
    }
    // File > Download, ended once the writer's store holds `block`.
    void Download(const XWindow& rfid, const std::string& block) {
        ASSERT_TRUE(FileMenu(rfid, "Down Down Down Down Return")) << "the window's File did not open";
        ASSERT_TRUE(xsession_cases::WaitUntil([&] { return Store().starts_with(block); }))
            << "the writer never held " << block << ": " << Store();
        ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    }
    // File > Save (`saveAs` false) or Save as; returns once a chooser shows or the
    // file `watched` changes, whichever comes first.
    void SaveWatching(const XWindow& window, int saveDowns, const fs::path& watched) {
        const std::string before = Contents(watched);
        std::string keys;
        for (int i = 0; i < saveDowns; ++i)
            keys += "Down ";
        ASSERT_TRUE(FileMenu(window, keys + "Return")) << "the window's File did not open";
        ASSERT_TRUE(xsession_cases::WaitUntil([&] {
            return Shown("Save File") || Contents(watched) != before;
        })) << "Save neither asked for a name nor wrote "
            << watched;
    }
    // A shown chooser, `typed` typed into it (empty: cancelled); returns once it is gone.
    void AnswerChooser(const fs::path& typed) {
        const XWindow chooser = WaitForWindow("Save File");
        Focus(chooser);
        if (typed.empty()) {
            Key("Escape");
        } else {
            Key("ctrl+a");
            Type(typed.string());
            Key("Return");
        }
        WaitForWindowGone("Save File");
    }
    void StartPrivateAndConnect() {
        ASSERT_NO_FATAL_FAILURE(StartFromPrivateFolder());
        ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    }
    // Program clicked until it has ended; the chip then holds `block`.
    void ProgramWrites(const XWindow& rfid, const std::string& block) {
        Sim("trace-clear");
        Click(rfid, kProgram.x, kProgram.y);
        ASSERT_TRUE(WaitForTrace("> [8] 05 ")) << "Program never reached the writer:\n"
                                               << Sim("trace last=20");
        ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "Program never ended";
        EXPECT_TRUE(Chip().starts_with(block)) << Chip();
    }
    // A chip of ProductID 0A0B0C0D0E0F10 read, until the writer's store holds its bytes.
    void ReadOtherChip(const XWindow& rfid) {
        Sim("chip writer=1 area=2 offset=0 hex=214365A0B0C0D0E0F001");
        Click(rfid, kRead.x, kRead.y);
        ASSERT_TRUE(xsession_cases::WaitUntil([&] {
            return Store().starts_with("21 43 65 A0 B0 C0 D0 E0 F0 01");
        })) << "Read never brought the chip's bytes into the writer: "
            << Store();
        ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "Read never ended";
    }
    // The window's IC list opened and `keys` pressed in it.
    void PickInIcList(const XWindow& rfid, const std::string& keys) {
        Click(rfid, kIcList.x, kIcList.y);
        ASSERT_TRUE(
            WaitFor([&](const XWindow& w) { return w.id != rfid.id && w.id != MainWindow().id; }, 10s))
            << "the IC list did not open";
        Key(keys);
    }
    // The save question answered with `keys`; returns once it is gone.
    void AnswerSavePrompt(const std::string& keys) {
        Focus(WaitForWindow("Save Prompt"));
        Key(keys);
        WaitForWindowGone("Save Prompt");
    }
    // The checksum polls the writer answered.
    long SumPolls() {
        const std::string state = Sim("state");
        const auto at = state.find(" sumpolls=");
        return at == std::string::npos ? -1 : std::stol(state.substr(at + 10));
    }
    std::string Title(const XWindow& window) const {
        for (const XWindow& w : Windows())
            if (w.id == window.id)
                return w.title;
        return {};
    }
    static constexpr int kSaveDowns = 6, kSaveAsDowns = 7;
};

// ProductID 11111111111111 downloaded, then 22222222222222 typed: Program is greyed
// at once, and the click on it sends the writer nothing; once the new value is
// downloaded, Program writes it, and the chip holds it.
TEST_F(RfidWriterTruth, AnEditAfterADownloadNeverProgramsTheOldID) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    const XWindow rfid = OpenRfid("xsession-rfid-truth-program");
    TypeValue(rfid, "11111111111111");
    ASSERT_NO_FATAL_FAILURE(Download(rfid, "21 43 65 11 11 11 11 11 11 11"));

    TypeValue(rfid, "22222222222222");
    Sim("trace-clear");
    Click(rfid, kProgram.x, kProgram.y);
    // The new ID downloaded after the click: the trace up to it holds no Program.
    ASSERT_NO_FATAL_FAILURE(Download(rfid, "21 43 65 22 22 22 22 22 22 22"));
    EXPECT_EQ(Chip().find("11 11"), std::string::npos) << "Program wrote the writer's older ID: " << Chip();
    SaveShot(Grab(rfid), "xsession-rfid-truth-program-greyed");

    ASSERT_NO_FATAL_FAILURE(ProgramWrites(rfid, "21 43 65 22 22 22 22 22 22 22"));
    ExpectQuillonAlive();
}

// A file saved, a value changed, another IC picked in the list and No to saving:
// the window names no file of the other IC's, and Save asks for a name rather than
// writing the other IC's values into the file shown before.
TEST_F(RfidWriterTruth, AnotherICInTheListNeverSavesOverTheFileShown) {
    ASSERT_NO_FATAL_FAILURE(StartPrivateAndConnect());
    const XWindow rfid = OpenRfid("xsession-rfid-truth-ic");
    const fs::path saved = CaseFolder() / "saved1.rop";
    TypeValue(rfid, "0102");
    ASSERT_NO_FATAL_FAILURE(SaveWatching(rfid, kSaveAsDowns, saved));
    ASSERT_NO_FATAL_FAILURE(AnswerChooser(saved));
    ASSERT_TRUE(xsession_cases::WaitUntil([&] { return Contents(saved).find("QZ5H1") != std::string::npos; }))
        << "Save as wrote no option file";
    const std::string before = Contents(saved);

    TypeValue(rfid, "0103");
    ASSERT_NO_FATAL_FAILURE(PickInIcList(rfid, "Down Return")); // QZ5H2
    AnswerSavePrompt("alt+n");

    ASSERT_NO_FATAL_FAILURE(SaveWatching(rfid, kSaveDowns, saved));
    EXPECT_TRUE(Shown("Save File")) << "Save wrote the other IC's values without a name";
    EXPECT_EQ(Contents(saved), before) << "the file shown before was rewritten";
    if (Shown("Save File")) {
        ASSERT_NO_FATAL_FAILURE(AnswerChooser({}));
    }
    EXPECT_EQ(Contents(saved), before);
    EXPECT_EQ(Title(rfid).find("saved1.rop"), std::string::npos) << Title(rfid);
    ExpectQuillonAlive();
}

// Select IC and Process with QZ5H7, then QZ5H1 in the list: the writer holds QZ5H7's
// description, so Blank Check, Read and Auto grey and a click on Blank Check sends
// nothing; Save asks for a name rather than writing QZ5H1 under QZ5H7's file; and
// Upload brings back the IC the writer holds, QZ5H7, not the one the list shows.
TEST_F(RfidWriterTruth, AnICPickedAfterSelectICWaitsForADownload) {
    ASSERT_NO_FATAL_FAILURE(StartInWorkFolder());
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    OpenProgrammingFile(CopySample("QZ20M8.MTP"));
    ASSERT_NO_FATAL_FAILURE(UnlockUpload());
    const XWindow rfid = OpenRfid("xsession-rfid-truth-select");
    ASSERT_TRUE(FileMenu(rfid, "Down Down Down Return")) << "the window's File did not open";
    const XWindow dialog = WaitForWindow("IC Select");
    ASSERT_NO_FATAL_FAILURE(ChooseIcIn(dialog, "QZ5H7"));
    ASSERT_TRUE(WaitForState("ddf ic=QZ5H7")) << Sim("state");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    ASSERT_TRUE(WaitFor([&](const XWindow& w) {
                    return w.id == rfid.id && w.title.ends_with(" for RFID");
                }).has_value());

    ASSERT_NO_FATAL_FAILURE(PickInIcList(rfid, "Home Return")); // QZ5H1

    // A chip that is not blank: a Blank Check that ran would report its address.
    Sim("chip writer=1 area=2 offset=0 hex=00");
    Sim("trace-clear");
    Click(rfid, kBlankCheck.x, kBlankCheck.y);
    // The selection's file, which the program made empty in the temporary folder.
    const fs::path selection = TempFolder() / "QZ5H7.ROP";
    ASSERT_TRUE(fs::exists(selection));
    // The chooser of the Save after the click comes only once the click was taken.
    ASSERT_NO_FATAL_FAILURE(SaveWatching(rfid, kSaveDowns, selection));
    EXPECT_TRUE(Shown("Save File")) << "Save wrote QZ5H1 under the selection's file";
    EXPECT_EQ(Contents(selection).find("QZ5H1"), std::string::npos) << "QZ5H1 was saved in " << selection;
    if (Shown("Save File")) {
        ASSERT_NO_FATAL_FAILURE(AnswerChooser({}));
    }
    EXPECT_TRUE(Title(rfid).ends_with("Untitle.ROP"))
        << "the window names another IC's file: " << Title(rfid);
    const std::optional<std::string> trace = TraceUntilWindowPolls();
    ASSERT_TRUE(trace.has_value()) << "the window never polled the writer again";
    EXPECT_EQ(trace->find("< [8] 21 "), std::string::npos) << "Blank Check ran against QZ5H7:\n" << *trace;

    ASSERT_TRUE(FileMenu(rfid, "Down Down Down Down Down Return")) << "the window's File did not open";
    EXPECT_TRUE(WaitFor([&](const XWindow& w) {
                    return w.id == rfid.id && w.title.ends_with("QZ5H7.ROP");
                }).has_value())
        << "the upload was not taken as the writer's QZ5H7: " << Title(rfid);
    ExpectQuillonAlive();
}

// A file of the new file's name in the program folder: Save of a new RFID or P-Timer
// file asks for a name (the chooser is cancelled here) and leaves that file as it was.
TEST_F(RfidWriterTruth, SaveOfANewFileNeverReplacesOneOfItsName) {
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolder());
    for (const char* name : {"Untitle.ROP", "Untitle.OPN"}) {
        // The private folder links the build's files: a link is replaced, never written through.
        fs::remove(ProgramFolder() / name);
        std::ofstream(ProgramFolder() / name) << "the user's own file";
    }
    ASSERT_NO_FATAL_FAILURE(StartFromPrivateFolder());
    // Connected, the window's File menu has every item the keys below count.
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    const auto saveKeepsTheFile = [&](const XWindow& window, const std::string& name) {
        SCOPED_TRACE(name);
        const fs::path file = ProgramFolder() / name;
        ASSERT_NO_FATAL_FAILURE(SaveWatching(window, kSaveDowns, file));
        EXPECT_TRUE(Shown("Save File")) << "Save replaced " << file << " without a question";
        if (Shown("Save File")) {
            ASSERT_NO_FATAL_FAILURE(AnswerChooser({}));
        }
        EXPECT_EQ(Contents(file), "the user's own file");
    };
    const XWindow rfid = OpenRfid("xsession-new-save-rfid");
    ASSERT_NO_FATAL_FAILURE(saveKeepsTheFile(rfid, "Untitle.ROP"));
    // File > New > P-Timer from the RFID window.
    ASSERT_TRUE(FileMenu(rfid, "Right Down Return")) << "the window's File did not open";
    const XWindow ptimer = WaitForWindow("for P-Timer");
    WaitUntilPainted(ptimer, "xsession-new-save-ptimer");
    ASSERT_NO_FATAL_FAILURE(saveKeepsTheFile(ptimer, "Untitle.OPN"));
    ExpectQuillonAlive();
}

// The chip holds ProductID 0A0B0C0D0E0F10 while the writer holds the window's
// download of 01020304050607: after Read, Upload shows the chip's ID, and the file
// saved from it holds it.
TEST_F(RfidWriterTruth, UploadAfterAReadShowsTheChip) {
    ASSERT_NO_FATAL_FAILURE(StartPrivateAndConnect());
    OpenProgrammingFile(CopySample("QZ20M8.MTP"));
    ASSERT_NO_FATAL_FAILURE(UnlockUpload());
    const XWindow rfid = OpenRfid("xsession-rfid-truth-upload");
    TypeValue(rfid, "01020304050607");
    ASSERT_NO_FATAL_FAILURE(Download(rfid, "21 43 65 10 20 30 40 50 60 70"));

    Sim("trace-clear");
    ASSERT_NO_FATAL_FAILURE(ReadOtherChip(rfid));

    ASSERT_TRUE(FileMenu(rfid, "Down Down Down Down Down Return")) << "the window's File did not open";
    ASSERT_TRUE(xsession_cases::WaitUntil([&] { return ShownValue(rfid) == "0A-0B-0C-0D-0E-0F-10"; }))
        << "the window shows " << ShownValue(rfid);
    const fs::path saved = CaseFolder() / "chip.rop";
    ASSERT_NO_FATAL_FAILURE(SaveWatching(rfid, kSaveDowns, saved));
    ASSERT_NO_FATAL_FAILURE(AnswerChooser(saved));
    const std::string id("\x10\x0F\x0E\x0D\x0C\x0B\x0A\x00", 8);
    EXPECT_TRUE(xsession_cases::WaitUntil([&] { return Contents(saved).find(id) != std::string::npos; }))
        << "the saved file does not hold the chip's ID";
    ExpectQuillonAlive();
}

// 22222222222222 typed while the download of 11111111111111 runs: once it ends,
// Program is greyed (the writer got the older ID); the new ID downloaded, Program
// writes it.
TEST_F(RfidWriterTruth, AnEditDuringADownloadGreysProgram) {
    ASSERT_NO_FATAL_FAILURE(StartPrivateAndConnect());
    const XWindow rfid = OpenRfid("xsession-rfid-truth-during");
    TypeValue(rfid, "11111111111111");
    ASSERT_NO_FATAL_FAILURE(Download(rfid, "21 43 65 11 11 11 11 11 11 11"));
    // The buttons' faces while both are enabled.
    const auto face = [&](Place p) { return Grab(rfid).copy(QRect(p.x - 40, p.y - 10, 80, 20)); };
    const QImage blankEnabled = face(kBlankCheck), programEnabled = face(kProgram);

    // The writer sums the ID block until told to end.
    Sim("fault writer=1 kind=busy poll=sum datakind=0 count=forever");
    const long before = SumPolls();
    ASSERT_TRUE(FileMenu(rfid, "Down Down Down Down Return")) << "the window's File did not open";
    ASSERT_TRUE(xsession_cases::WaitUntil([&] { return SumPolls() > before; }))
        << "the download never reached the writer";
    const QRect value(kValue.x - 120, kValue.y - 10, 240, 20);
    const QImage typedBefore = Grab(rfid).copy(value);
    TypeValue(rfid, "22222222222222");
    ASSERT_TRUE(xsession_cases::WaitUntil([&] { return Grab(rfid).copy(value) != typedBefore; }))
        << "the typing was never taken";
    Sim("clear writer=1");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    // Blank Check enabled again: the window has shown the download's end.
    ASSERT_TRUE(xsession_cases::WaitUntil([&] { return face(kBlankCheck) == blankEnabled; }))
        << "Blank Check never came back";
    EXPECT_TRUE(face(kProgram) != programEnabled) << "Program is offered for the writer's older ID";
    SaveShot(Grab(rfid), "xsession-rfid-truth-during-greyed");

    ASSERT_NO_FATAL_FAILURE(Download(rfid, "21 43 65 22 22 22 22 22 22 22"));
    ASSERT_NO_FATAL_FAILURE(ProgramWrites(rfid, "21 43 65 22 22 22 22 22 22 22"));
    ExpectQuillonAlive();
}

// The writer's store holds the chip's bytes after a Read, not the window's ProductID:
// Program then waits for a download (the click sends nothing), and once the window's
// ID is downloaded again Program writes it.
TEST_F(RfidWriterTruth, ProgramAfterAReadWaitsForADownload) {
    ASSERT_NO_FATAL_FAILURE(StartPrivateAndConnect());
    const XWindow rfid = OpenRfid("xsession-rfid-truth-read-program");
    TypeValue(rfid, "01020304050607");
    ASSERT_NO_FATAL_FAILURE(Download(rfid, "21 43 65 10 20 30 40 50 60 70"));

    ASSERT_NO_FATAL_FAILURE(ReadOtherChip(rfid));

    Sim("chip writer=1 area=2 offset=0 hex=00000000000000000000");
    Click(rfid, kProgram.x, kProgram.y);
    // The window's ID downloaded after the click: the chip must not have the read one.
    ASSERT_NO_FATAL_FAILURE(Download(rfid, "21 43 65 10 20 30 40 50 60 70"));
    EXPECT_TRUE(Chip().starts_with("00 00 00 00 00 00 00 00 00 00"))
        << "Program wrote the chip's read bytes, which the window does not show: " << Chip();

    ASSERT_NO_FATAL_FAILURE(ProgramWrites(rfid, "21 43 65 10 20 30 40 50 60 70"));
    ExpectQuillonAlive();
}

// A P-Timer Auto box unticked while Set Writer sends the writer its programme: the
// writer holds the programme with Lock, so Auto greys until Set Writer again (the
// click locks no chip); then Auto runs what the boxes show, and the chip stays open.
TEST_F(RfidWriterTruth, AnAutoBoxChangedDuringSetWriterWaitsForSetWriter) {
    ASSERT_NO_FATAL_FAILURE(StartPrivateAndConnect());
    // Where the layout file places them, below the menu bar.
    constexpr Place kSetWriter{550, 539}, kAuto{550, 575}, kProgramBox{332, 522}, kLockBox{332, 570};
    Focus(MainWindow());
    ASSERT_TRUE(OpenMenu("alt+f").has_value()) << "File did not open";
    Key("Right Down Return"); // New > P-Timer
    const XWindow ptimer = WaitForWindow("for P-Timer");
    WaitUntilPainted(ptimer, "xsession-ptimer-auto-box");
    Sim("trace-clear");
    ASSERT_TRUE(FileMenu(ptimer, "Down Down Down Down Return")) << "the window's File did not open";
    ASSERT_TRUE(WaitForTrace("> [8] 01 06")) << "the download never reached its last area";
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    const auto setWriter = [&] {
        const long before = SumPolls();
        Click(ptimer, kSetWriter.x, kSetWriter.y);
        ASSERT_TRUE(xsession_cases::WaitUntil([&] { return SumPolls() > before; }))
            << "Set Writer never reached the writer:\n"
            << Sim("trace last=4");
    };

    Click(ptimer, kProgramBox.x, kProgramBox.y);
    Click(ptimer, kLockBox.x, kLockBox.y);
    // The writer sums the programme until told to end.
    Sim("fault writer=1 kind=busy poll=sum datakind=5 count=forever");
    ASSERT_NO_FATAL_FAILURE(setWriter());
    // The box as painted before and after the click: the change is taken once it shows.
    const QRect box(kLockBox.x - 10, kLockBox.y - 12, 20, 24);
    const QImage ticked = Grab(ptimer).copy(box);
    Click(ptimer, kLockBox.x, kLockBox.y);
    ASSERT_TRUE(xsession_cases::WaitUntil([&] { return Grab(ptimer).copy(box) != ticked; }))
        << "the Lock box never took the click";
    Sim("clear writer=1");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "Set Writer never ended";

    Click(ptimer, kAuto.x, kAuto.y);
    // Set Writer again after the click: an Auto that ran has ended by then.
    ASSERT_NO_FATAL_FAILURE(setWriter());
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "Set Writer never ended";
    EXPECT_NE(Sim("state").find("chip locked=0"), std::string::npos)
        << "Auto ran the programme the writer held before the box changed: the chip is locked";

    Sim("trace-clear");
    Click(ptimer, kAuto.x, kAuto.y);
    ASSERT_TRUE(WaitForTrace("> [8] 0E ")) << "Auto never reached the writer:\n" << Sim("trace last=20");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "Auto never ended";
    EXPECT_NE(Sim("state").find("chip locked=0"), std::string::npos) << "Auto locked the chip";
    ExpectQuillonAlive();
}

// A value changed, File > Select IC and Process cancelled in its dialog: the window
// still holds the change, so another IC in the list asks to save it first.
TEST_F(RfidWriterTruth, ACancelledSelectICKeepsTheChangeToSave) {
    ASSERT_NO_FATAL_FAILURE(StartPrivateAndConnect());
    const XWindow rfid = OpenRfid("xsession-rfid-truth-select-cancel");
    TypeValue(rfid, "0105");
    ASSERT_TRUE(FileMenu(rfid, "Down Down Down Return")) << "the window's File did not open";
    // A question before the dialog is answered No: the change is not saved now.
    ASSERT_TRUE(xsession_cases::WaitUntil([&] { return Shown("Save Prompt") || Shown("IC Select"); }));
    if (Shown("Save Prompt"))
        AnswerSavePrompt("alt+n");
    const XWindow dialog = WaitForWindow("IC Select");
    Focus(dialog);
    Key("Escape");
    WaitForWindowGone("IC Select");

    // Another IC shown without a question shows its own value.
    const std::string valueBefore = ShownValue(rfid);
    ASSERT_NO_FATAL_FAILURE(PickInIcList(rfid, "Down Return")); // QZ5H2
    ASSERT_TRUE(xsession_cases::WaitUntil([&] {
        return Shown("Save Prompt") || ShownValue(rfid) != valueBefore;
    })) << "the list changed nothing";
    EXPECT_TRUE(Shown("Save Prompt")) << "the change was dropped without a question";
    if (Shown("Save Prompt"))
        AnswerSavePrompt("Escape");
    ExpectQuillonAlive();
}

} // namespace
