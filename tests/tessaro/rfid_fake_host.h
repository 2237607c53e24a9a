// A recording stand-in for everything the RFID window reaches outside itself: the
// main window, the writer, the device database, dialogs and message boxes.
#pragma once

#include "platform/wintypes.h"
#include "tessaro/settings/RfidController.h"

#include <string>
#include <utility>
#include <vector>

namespace rfid_test {

class FakeHost : public rfid::RfidHost {
public:
    std::string Translate(const std::string& s) override { return lang + s; }
    // The main window's split of a decorated text, reduced to the address form.
    void SplitWriterText(const std::string& raw, std::string& message, std::string& note) override {
        const std::size_t at = raw.find("@@@");
        message = raw.substr(0, at);
        note = at == std::string::npos ? std::string() : " (" + lang + "note)";
    }
    std::string LoadString(int id) override {
        switch (id) {
        case IDS_RANGE:
            return "Please enter a number between 0 ~ ";
        case IDS_SAVE_QUESTION:
            return "Option value have been changed !Do you wish to save it ?";
        default:
            return "#" + std::to_string(id);
        }
    }
    void ShowMsgByID(int id) override { msgIds.push_back(id); }
    void ShowFileMissing(const std::string& path) override { missing.push_back(path); }
    int Message(const std::string& text, const std::string& caption, UINT) override {
        messages.push_back(caption + ": " + text);
        return answer;
    }
    bool KnowsIC(const std::string& n) override { return n.starts_with("QZ"); }
    bool IsRfidIC(const std::string& n) override { return n.starts_with("QZ5H"); }
    bool SelectBody(const std::string& n) override {
        body = n;
        return true;
    }
    std::string CurrentBody() override { return body; }
    bool LoadDDF() override { return ddfOk; }
    void ClearGlobalInfo() override {
        ++clears;
        data.clear();
    }
    // The selection's file is named after the IC, as the main window names it.
    void PrepareSelectedIC(const std::string& n) override {
        data.assign(16, 0xFF);
        file = folder + "/" + n + ".ROP";
    }
    void PutDataBlock(const std::vector<BYTE>& b) override { data = b; }
    std::vector<BYTE> DataBlock() override { return data; }
    int Operate(rfid::WriterOp op) override {
        ops.push_back(op);
        if (op == rfid::WriterOp::Download)
            downloaded = data;
        // The writer sends its IC and data block (its store after a Read, say).
        if (op == rfid::WriterOp::Upload && opResult == 0) {
            body = writerBody.empty() ? body : writerBody;
            data = writerData;
        }
        return opResult;
    }
    bool Connected() override { return connected; }
    bool WriterInitialising() override { return false; }
    std::string AppName() override { return "Quillon"; }
    std::string FileName() override { return file; }
    void SetFileName(const std::string& p) override { file = p; }
    std::string CurrentFolder() override { return folder; }
    DWORD SWState() override { return state; }
    void SetSWState(DWORD s) override { state = s; }
    void UpdatePC(DWORD op, int ok) override { pc.emplace_back(op, ok); }
    std::string OpenFileDialog(int) override { return openPath; }
    std::string SaveFileDialog() override {
        ++saveAsked;
        return savePath;
    }
    std::string SelectICDialog() override { return selectIc; }
    void ReturnToMainUI(int op, const std::string& param) override { returned.emplace_back(op, param); }
    bool FileExit() override {
        exited = true;
        return exitOk;
    }

    std::vector<int> msgIds;
    std::vector<std::string> missing; // paths named by the file-not-found message
    std::vector<std::string> messages;
    int answer = IDNO;
    std::string body;
    bool ddfOk = true;
    int clears = 0;
    std::vector<BYTE> data, downloaded;
    std::vector<rfid::WriterOp> ops;
    int opResult = 0;
    std::string file, openPath, savePath, selectIc;
    int saveAsked = 0;
    std::string folder = "/tmp";  // the application's current folder
    std::string writerBody;       // the IC an upload finds in the writer (empty: the current one)
    std::vector<BYTE> writerData; // the data block an upload brings
    bool connected = true;
    DWORD state = 0;
    std::vector<std::pair<DWORD, int>> pc;
    std::vector<std::pair<int, std::string>> returned;
    bool exited = false;
    bool exitOk = true; // the writer was not busy
    std::string lang;   // the language in force: a prefix to every translated text
};

} // namespace rfid_test
