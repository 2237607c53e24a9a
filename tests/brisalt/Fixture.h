// A Brisalt module object over a scripted writer, with a recording message
// window, a private log folder and a test clock.
#pragma once

#include "FakeWriter.h"
#include "Recorder.h"

#include "platform/clock.h"
#include "writer/brisalt/core/FunOperate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

// The whole content of a file (the log).
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Stands in for the standard output of a console caller.
class ConsoleCapture {
public:
    ConsoleCapture() : m_file(std::tmpfile()) {}
    ~ConsoleCapture() { std::fclose(m_file); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    std::FILE* File() const { return m_file; }
    std::string Text() const {
        std::fflush(m_file);
        std::rewind(m_file);
        std::string text;
        char buf[256];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, m_file)) > 0;)
            text.append(buf, n);
        return text;
    }

private:
    std::FILE* m_file;
};

// A fresh XDG_DATA_HOME for the lifetime of the object, and a private runtime
// folder, so that windows found by name (DebugMonitor) are this test's own.
class TempDataHome {
public:
    TempDataHome() {
        char tmpl[] = "/tmp/brisalt-test-XXXXXX";
        m_dir = ::mkdtemp(tmpl);
        ::setenv("XDG_DATA_HOME", m_dir.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
        ::setenv("QUILLON_WRITER_MARKS", (m_dir / "marks").c_str(), 1);
    }
    ~TempDataHome() {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    TempDataHome(const TempDataHome&) = delete;
    TempDataHome& operator=(const TempDataHome&) = delete;
    const std::filesystem::path& Dir() const { return m_dir; }
    std::filesystem::path LogFile() const { return m_dir / "Orvane" / "Quillon" / "UsbCmdLog.TXT"; }

private:
    std::filesystem::path m_dir;
};

// The head of an IC description as Brisalt reads it: name and body type.
struct FakeBody {
    char szBody[16] = "TEST1";
    DWORD nBodyType = 0;
    BYTE rest[64] = {};
};

class BrisaltFixture : public ::testing::Test {
protected:
    BrisaltFixture() {
        info.bIsShowMsg = 1;
        op.InitModule(&info);
        op.SetMsgWnd(window.hwnd);
    }

    int Run(unsigned code, int p1 = 0, int p2 = 0, int p3 = 0, int p4 = 0, int p5 = 0) {
        return op.FunOperate(code, p1, p2, p3, p4, p5);
    }

    TempDataHome home;
    platform::FakeClock clock;
    FakeWriter writer;
    CBrisaltApp app;
    CFunOperate op{app, FakeWriter::Table()};
    _GLOBAL_INFO info{};
    MessageRecorder window;
    FakeBody body;
};
