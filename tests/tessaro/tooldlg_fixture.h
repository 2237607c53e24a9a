// What the tool dialog tests share: a converter double that keeps a parameter list
// and records every change, scripted choosers, and a recorder of the shell seam.
#pragma once

#include "app_fixture.h"

#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/settings/ConverterAccess.h"
#include "tessaro/settings/ShellOpen.h"
#include "tessaro/settings/ToolDialogs.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tessaro::test {

struct FakeConverter {
    std::vector<std::pair<std::string, ULONG>> params;
    std::vector<std::pair<std::string, int>> writes;

    ConverterAccess Access() {
        return {[this](char* name, ULONG size, ULONG* value, int* index, int mode) {
                    const int next = *index + 1;
                    if (mode != 1 || next < 0 || next >= static_cast<int>(params.size()) ||
                        params[next].first.size() + 1 > size) {
                        return 0;
                    }
                    std::memcpy(name, params[next].first.c_str(), params[next].first.size() + 1);
                    *value = params[next].second;
                    *index = next;
                    return 1;
                },
                [this](std::string text, int area) {
                    writes.emplace_back(std::move(text), area);
                    return 1;
                }};
    }
};

// A body record of the given kind; the caller keeps it.
inline _stBODYINFO MakeBody(DWORD bodyType, DWORD voiceSize = 0) {
    _stBODYINFO body{};
    body.nBodyType = bodyType;
    body.nSizeOfVoice = voiceSize;
    return body;
}

// Installs tool dialog handlers for one test and restores the previous ones.
class ScopedToolDialogs {
public:
    explicit ScopedToolDialogs(ToolDialogHandlers handlers)
        : m_previous(SetToolDialogHandlers(std::move(handlers))) {}
    ~ScopedToolDialogs() { SetToolDialogHandlers(std::move(m_previous)); }
    ScopedToolDialogs(const ScopedToolDialogs&) = delete;
    ScopedToolDialogs& operator=(const ScopedToolDialogs&) = delete;

private:
    ToolDialogHandlers m_previous;
};

// Records what the shell seam was asked to start.
class ShellRecorder {
public:
    explicit ShellRecorder(int result = SHELL_RESULT_OK) {
        m_previous =
            SetShellSeam({[this, result](const std::string& program, const std::vector<std::string>& args) {
                              started.emplace_back(program, args);
                              return result;
                          },
                          [this, result](const std::string& document) {
                              opened.push_back(document);
                              return result;
                          }});
    }
    ~ShellRecorder() { SetShellSeam(std::move(m_previous)); }
    ShellRecorder(const ShellRecorder&) = delete;
    ShellRecorder& operator=(const ShellRecorder&) = delete;

    std::vector<std::pair<std::string, std::vector<std::string>>> started;
    std::vector<std::string> opened;

private:
    ShellSeam m_previous;
};

} // namespace tessaro::test
