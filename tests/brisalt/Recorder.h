// Windows that record what Brisalt sends: the caller's message window and an
// optional "DebugMonitor" window.
#pragma once

#include "common/GlobalInfo.h"
#include "platform/winmsg.h"

#include <string>
#include <utility>
#include <vector>

// Sorts each WM_FUN_MESSAGE by its wParam kind into its own vector, in arrival order. Other
// messages get 0; every fun message, even an unknown kind, gets 1.
struct MessageRecorder {
    std::vector<std::string> texts;
    std::vector<std::pair<int, int>> ranges;
    std::vector<int> positions;
    std::vector<int> events;
    HWND hwnd = nullptr;

    MessageRecorder() {
        hwnd = CreateWindowHandle([this](HWND, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (msg != WM_FUN_MESSAGE)
                return 0;
            switch (wParam) {
            case FUN_MSG_TEXT:
                // The text is copied into the vector, so the record doesn't depend on the sender's
                // buffer after the call.
                texts.emplace_back(reinterpret_cast<const char*>(lParam));
                break;
            case FUN_MSG_RANGE: {
                // lParam points at two ints, kept as a pair in that order.
                const int* r = reinterpret_cast<const int*>(lParam);
                ranges.emplace_back(r[0], r[1]);
                break;
            }
            case FUN_MSG_POS:
                // The position travels in lParam itself and is narrowed to int.
                positions.push_back(static_cast<int>(lParam));
                break;
            case FUN_MSG_EVENT:
                events.push_back(static_cast<int>(lParam));
                break;
            default:
                break;
            }
            return 1;
        });
    }
    ~MessageRecorder() { DestroyWindow(hwnd); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;
};

// A window named "DebugMonitor", class "#32770" unless given, so a sender that looks it up by
// class and name reaches this test's own.
struct DebugMonitorRecorder {
    struct Copy {
        ULONG_PTR kind;
        DWORD cbData;
        std::vector<BYTE> bytes; // cbData - 1 transferred bytes and the 16 zero bytes after them
    };
    std::vector<Copy> copies;
    HWND hwnd = nullptr;

    explicit DebugMonitorRecorder(const char* className = "#32770") {
        hwnd = CreateWindowHandle(
            [this](HWND, UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
                if (msg != WM_COPYDATA)
                    return 0;
                const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
                const BYTE* p = static_cast<const BYTE*>(cds->lpData);
                // Keeps dwData as the kind and cbData as sent, next to the copied bytes.
                copies.push_back({cds->dwData, cds->cbData, std::vector<BYTE>(p, p + cds->cbData - 1 + 16)});
                return 1;
            },
            className, "DebugMonitor");
    }
    ~DebugMonitorRecorder() { DestroyWindow(hwnd); }
    DebugMonitorRecorder(const DebugMonitorRecorder&) = delete;
    DebugMonitorRecorder& operator=(const DebugMonitorRecorder&) = delete;
};
