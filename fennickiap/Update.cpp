/*
 * Loads a firmware file into a model-sized buffer filled with the model's fill byte, reading it as
 * raw bytes or hex by its name. When that fails, it decodes the file into a temporary copy and
 * tries again. LoadForModel marks the image with its model type, or -1 on failure, and RunUpdate
 * reloads whenever that mark differs from the model it programs. The update erases pages,
 * downloads, reads back, compares and writes the signature in that order; each step's failure
 * sends a status to the window and reports its code.
 */
#include "fennickiap/Update.h"

#include "caddis/bootloader/ImageLoader.h"
#include "cfgcodec/CfgCodec.h"
#include "platform/paths.h"
#include "platform/winmsg.h"

namespace fennickiap {

namespace boot = fennick::boot;
namespace fs = std::filesystem;

// Hex data is accepted only inside the model's window [windowBase, windowEnd).
boot::LoadOutcome LoadImage(const fs::path& file, std::span<BYTE> image, const boot::ModelLayout& model) {
    if (boot::IsRawImageName(file))
        return boot::LoadRaw(file, image, model.fill);
    return boot::LoadHex(file, image, {model.windowBase, model.windowEnd});
}

namespace {

// Removes the decoded file on every path.
class DecodedFile {
public:
    // The temporary copy keeps the source's extension so LoadImage picks the same reader: "fw.bin"
    // gives ".bin", while a name with no dot gives none.
    explicit DecodedFile(const fs::path& source) {
        const std::string name = source.filename().string();
        const auto dot = name.rfind('.');
        const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
        const fs::path unique = platform::CreateUniqueTempFile("fennickiap-");
        if (unique.empty())
            return;
        m_path = unique;
        m_path += extension;
        std::error_code ec;
        fs::rename(unique, m_path, ec);
        // If renaming fails, the bare temporary file is removed and the path is left empty, which
        // tells LoadForModel to skip decoding.
        if (ec) {
            platform::RemoveTempFile(unique);
            m_path.clear();
        }
    }
    ~DecodedFile() {
        if (!m_path.empty())
            platform::RemoveTempFile(m_path);
    }
    DecodedFile(const DecodedFile&) = delete;
    DecodedFile& operator=(const DecodedFile&) = delete;
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

} // namespace

// An unknown type returns false with the image untouched; bytes the file does not cover keep the
// fill value.
bool LoadForModel(const fs::path& file, int type, LoadedImage& image) {
    const auto* model = boot::Model(type);
    if (!model)
        return false;
    image.type = type;
    image.bytes.assign(model->bufferSize, model->fill);
    image.outcome = LoadImage(file, image.bytes, *model);
    if (!image.outcome) {
        // Refilled because the failed reading may have written part of the buffer.
        image.bytes.assign(model->bufferSize, model->fill);
        DecodedFile decoded(file);
        // Only a file that decodes has a reason of its own; the plain reading's stands otherwise.
        if (!decoded.Path().empty() && DecodeCfg(file, decoded.Path()) == CFG_OK)
            image.outcome = LoadImage(decoded.Path(), image.bytes, *model);
    }
    image.length = image.outcome.length;
    // A file that loads but yields no bytes is refused as well; type -1 makes the next RunUpdate
    // load again.
    if (!image.outcome || image.length == 0) {
        image.type = -1;
        return false;
    }
    return true;
}

// A file that cannot be opened gets the plain status and key; any other problem is described with
// translated problem texts, wrapped in the refusal format, and the same text goes both to the
// window and to the report.
int ReportImageRefused(const LoadedImage& image, HWND wnd, Messages& messages) {
    if (image.outcome.problem == quillon::fwhex::Problem::CannotOpen) {
        messages.SendStatus(wnd, kStatusOpenFile);
        messages.Report(kUpdateImage, kCategoryUpdate);
        return kUpdateImage;
    }
    const std::string reason = quillon::fwhex::Describe(
        image.outcome, [&](const quillon::fwhex::ProblemText& t) { return messages.Text(t.key, t.format); });
    const std::string text = messages.Format(kImageRefusedKey, kImageRefusedText, reason);
    messages.SendStatus(wnd, kStatusOpenFile, text);
    messages.Report(kUpdateImage, kCategoryUpdate, text);
    return kUpdateImage;
}

int RunUpdate(CFWIAP& iap, int type, const fs::path& file, LoadedImage& image, HWND wnd, Messages& messages) {
    const auto* model = boot::Model(type);
    if (!model)
        return kUpdateNoAdapter;
    auto finish = [&](int result, int status) {
        messages.SendStatus(wnd, status);
        messages.Report(result, kCategoryUpdate);
        return result;
    };
    // Loading happens here only when the image was not loaded for this type, which includes a
    // failed earlier load.
    if (image.type != type && !LoadForModel(file, type, image))
        return ReportImageRefused(image, wnd, messages);
    std::vector<BYTE> readBack(model->bufferSize);

    messages.SendStatus(wnd, kStatusErasing);
    // Pages from firstPage through signaturePage inclusive; with 4 and 7 that is four pages, each
    // announced with its number and eraseTotal.
    for (int page = model->firstPage; page <= model->signaturePage; ++page) {
        if (wnd)
            SendMessage(wnd, boot::kWmIapProgress, static_cast<WPARAM>(page), model->eraseTotal);
        if (!iap.ErasePage(page))
            return finish(kUpdateErase, kStatusErase);
    }

    messages.SendStatus(wnd, kStatusDownloading);
    // count never exceeds bufferSize, because the image was loaded into a buffer of that size, so
    // the read-back span fits.
    const DWORD count = model->wholeBuffer ? model->bufferSize : image.length;
    const std::span<const BYTE> data(image.bytes.data(), count);
    if (!iap.Download(model->windowBase, data, model->form, wnd))
        return finish(kUpdateDownload, kStatusDownload);
    if (!iap.Upload(model->windowBase, std::span<BYTE>(readBack.data(), count), model->form))
        return finish(kUpdateUpload, kStatusUpload);
    if (!std::equal(data.begin(), data.end(), readBack.begin()))
        return finish(kUpdateVerify, kStatusVerify);
    // The signature is written only after the read-back matches, so a failed download leaves the
    // erased signature page blank.
    if (!iap.WriteSignature())
        return finish(kUpdateSignature, kStatusWriteSignature);
    return finish(kUpdateOk, kStatusSuccess);
}

} // namespace fennickiap
