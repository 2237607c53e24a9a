/*
 * Rewrites the firmware of the type-0 model over a HID channel and reports each step to a window.
 * UpdateFirmware loads the HEX file into a buffer prefilled with the model's fill byte. It then
 * opens the channel with retries, asks for info, erases the signature page and then the other
 * pages, downloads the buffer, reads it back to compare, and writes the signature last. Each thin
 * wrapper builds a Client on the shared m_channel for one call and turns its bool into BOOL. Each
 * failure after a successful load goes through Fail, which posts the status, closes the channel
 * and returns 1.
 */
#include "caddis/FWIAP.h"

#include "caddis/bootloader/ImageLoader.h"
#include "platform/clock.h"
#include "platform/winmsg.h"

#include <array>
#include <string>
#include <vector>

namespace caddis {

namespace {

using namespace fennick::boot;

// Indexed by the IapStatus values 1 to 12; entry 0 is the empty text, which IapStatusText also
// returns for any index outside the table.
constexpr std::array<const char*, 13> kStatusTexts = {
    "",
    "Failed to open Hex file!",
    "Failed to connect to QZ3LNK!",
    "Failed to Get Firmware Information!",
    "Failed to Erase FW Signature!",
    "Erasing...",
    "Failed to Erase!",
    "Downloading...",
    "Download Error!",
    "Upload Error!",
    "Verify Failed!",
    "Failed to Write FW Signature!",
    "Update Firmware Success!",
};

// Caddis updates the type-0 model only.
const ModelLayout& Layout() {
    return kModels[0];
}

constexpr int kOpenTries = 10;
constexpr int kInfoTries = 10;
constexpr int kSignatureEraseTries = 20;
constexpr DWORD kRetryWaitMs = 500;
constexpr DWORD kSecondEraseWaitMs = 200;

// SendMessage waits for the window to handle the message, so a text built on the stack, as in the
// refused-file case, stays valid while the window reads it; with no window nothing is reported.
void Status(HWND wnd, int index, const char* text) {
    if (wnd)
        SendMessage(wnd, kWmIapStatus, reinterpret_cast<WPARAM>(text), index);
}

void Status(HWND wnd, int index) {
    Status(wnd, index, IapStatusText(index));
}

// A file that opened but cannot be programmed is named with its reason under the
// status of a file that failed to load.
constexpr const char* kHexRefused = "Hex file refused! ";

void Progress(HWND wnd, DWORD value, DWORD total) {
    if (wnd)
        SendMessage(wnd, kWmIapProgress, value, static_cast<LPARAM>(total));
}

} // namespace

// Index 0, negatives and 13 or more give the empty text: 12 gives the success text and 13 gives an
// empty one.
const char* IapStatusText(int index) {
    return index > 0 && index < static_cast<int>(kStatusTexts.size())
               ? kStatusTexts[static_cast<std::size_t>(index)]
               : "";
}

BOOL CFWIAP::Open() {
    return m_channel.Open(m_wVid, m_wPid) ? TRUE : FALSE;
}

BOOL CFWIAP::Close() {
    return m_channel.Close() ? TRUE : FALSE;
}

BOOL CFWIAP::GetInfo(WORD& first, WORD& second, WORD& info, BYTE& last) {
    Info i;
    if (!Client(m_channel).GetInfo(i))
        return FALSE;
    first = i.first;
    second = i.second;
    info = i.word;
    last = i.last;
    return TRUE;
}

BOOL CFWIAP::GetHardwareId(BYTE& id) {
    return Client(m_channel).GetHardwareId(id) ? TRUE : FALSE;
}

BOOL CFWIAP::ErasePage(int page) {
    return Client(m_channel).ErasePage(page) ? TRUE : FALSE;
}

BOOL CFWIAP::Download(DWORD address, DWORD length, const BYTE* data, HWND wnd) {
    // A null buffer is accepted only with length 0.
    if (!data && length)
        return FALSE;
    // Progress reaches the window through the callback as bytes done against the total.
    return Client(m_channel).Download(address, {data, length}, AddressForm::Bits16,
                                      [wnd](DWORD done, DWORD total) { Progress(wnd, done, total); })
               ? TRUE
               : FALSE;
}

BOOL CFWIAP::Upload(DWORD address, DWORD length, BYTE* buffer) {
    if (!buffer && length)
        return FALSE;
    return Client(m_channel).Upload(address, {buffer, length}, AddressForm::Bits16) ? TRUE : FALSE;
}

BOOL CFWIAP::WriteSignature() {
    return Client(m_channel).WriteSignature() ? TRUE : FALSE;
}

int CFWIAP::Fail(HWND wnd, int status) {
    Status(wnd, status);
    Close();
    return 1;
}

int CFWIAP::UpdateFirmware(const std::string& hexPath, HWND wnd) {
    const ModelLayout& model = Layout();
    // Bytes the HEX file does not cover keep the fill value, and the whole buffer is later
    // downloaded and compared, fill included.
    std::vector<BYTE> image(model.bufferSize, model.fill);
    std::vector<BYTE> readBack(model.bufferSize);
    const LoadOutcome loaded = LoadHex(hexPath, image, {model.windowBase, model.windowEnd});
    if (!loaded) {
        // Only a file that cannot be opened gets the plain status text; any other load problem
        // uses the same status index with the refusal reason appended.
        if (loaded.problem == quillon::fwhex::Problem::CannotOpen)
            return Fail(wnd, kIapOpenFile);
        const std::string text = kHexRefused + quillon::fwhex::Describe(loaded);
        Status(wnd, kIapOpenFile, text.c_str());
        Close();
        return 1;
    }

    // Starts from a closed channel so the first Open is not made over a handle left by an earlier
    // call.
    Close();
    bool opened = false;
    // Up to 10 attempts 500 ms apart, so about 5 seconds pass before the connect failure is
    // reported.
    for (int i = 0; i < kOpenTries && !opened; ++i) {
        opened = Open();
        if (!opened)
            Sleep(kRetryWaitMs);
    }
    if (!opened)
        return Fail(wnd, kIapConnect);

    // The info values mean nothing here: whichever face answers takes the erase below.
    bool info = false;
    for (int i = 0; i < kInfoTries && !info; ++i) {
        WORD first = 0, second = 0, word = 0;
        BYTE last = 0;
        info = GetInfo(first, second, word, last);
        // A failed query reopens the channel before the next of its 10 attempts.
        if (!info) {
            Close();
            Sleep(kRetryWaitMs);
            Open();
        }
    }
    if (!info)
        return Fail(wnd, kIapGetInfo);

    // A running application takes this erase too and comes back as the boot loader,
    // which the attempts after a reopen then reach.
    bool erased = false;
    for (int i = 0; i < kSignatureEraseTries && !erased; ++i) {
        erased = ErasePage(model.signaturePage);
        if (!erased) {
            Close();
            Open();
            Sleep(kRetryWaitMs);
        }
    }
    if (!erased)
        return Fail(wnd, kIapEraseSignature);
    // A second round of erases with shorter 200 ms waits; whatever it returns, the update goes on
    // to the page erase.
    for (int i = 0; i < kSignatureEraseTries; ++i) {
        if (ErasePage(model.signaturePage))
            break;
        Close();
        Open();
        Sleep(kSecondEraseWaitMs);
    }

    Status(wnd, kIapErasing);
    // Pages from firstPage up to, but not including, the signature page; progress reports the page
    // number against kCaddisEraseTotal.
    for (int page = model.firstPage; page < model.signaturePage; ++page) {
        Progress(wnd, static_cast<DWORD>(page), kCaddisEraseTotal);
        if (!ErasePage(page))
            return Fail(wnd, kIapErase);
    }

    Status(wnd, kIapDownloading);
    if (!Download(model.windowBase, model.bufferSize, image.data(), wnd))
        return Fail(wnd, kIapDownload);
    if (!Upload(model.windowBase, model.bufferSize, readBack.data()))
        return Fail(wnd, kIapUpload);
    // Compares every byte of both buffers, so a difference anywhere in the window, fill bytes
    // included, fails verification.
    if (image != readBack)
        return Fail(wnd, kIapVerify);
    // The signature is written only after a verified image, so an update that stops earlier leaves
    // the signature page erased.
    if (!WriteSignature())
        return Fail(wnd, kIapWriteSignature);
    Status(wnd, kIapSuccess);
    Close();
    return 0;
}

} // namespace caddis
