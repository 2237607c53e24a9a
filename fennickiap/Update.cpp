#include "fennickiap/Update.h"

#include "caddis/bootloader/ImageLoader.h"
#include "cfgcodec/CfgCodec.h"
#include "platform/paths.h"
#include "platform/winmsg.h"

namespace fennickiap {

namespace boot = fennick::boot;
namespace fs = std::filesystem;

bool LoadImage(const fs::path& file, std::span<BYTE> image, const boot::ModelLayout& model, DWORD& length) {
    if (boot::IsRawImageName(file))
        return boot::LoadRaw(file, image, model.fill, length);
    return boot::LoadHex(file, image, {model.windowBase, model.windowEnd, kOffsetLimit}, length);
}

namespace {

// Removes the decoded file on every path.
class DecodedFile {
public:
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

bool LoadForModel(const fs::path& file, int type, LoadedImage& image) {
    const auto* model = boot::Model(type);
    if (!model)
        return false;
    image.type = type;
    image.bytes.assign(model->bufferSize, model->fill);
    image.length = 0;
    bool loaded = LoadImage(file, image.bytes, *model, image.length);
    if (!loaded) {
        image.bytes.assign(model->bufferSize, model->fill);
        DecodedFile decoded(file);
        loaded = !decoded.Path().empty() && DecodeCfg(file, decoded.Path()) == CFG_OK &&
                 LoadImage(decoded.Path(), image.bytes, *model, image.length);
    }
    if (!loaded || image.length == 0) {
        image.type = -1;
        return false;
    }
    return true;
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
    if (image.type != type && !LoadForModel(file, type, image))
        return finish(kUpdateImage, kStatusOpenFile);
    std::vector<BYTE> readBack(model->bufferSize);

    messages.SendStatus(wnd, kStatusErasing);
    for (int page = model->firstPage; page <= model->signaturePage; ++page) {
        if (wnd)
            SendMessage(wnd, boot::kWmIapProgress, static_cast<WPARAM>(page), model->eraseTotal);
        if (!iap.ErasePage(page))
            return finish(kUpdateErase, kStatusErase);
    }

    messages.SendStatus(wnd, kStatusDownloading);
    const DWORD count = model->wholeBuffer ? model->bufferSize : image.length;
    const std::span<const BYTE> data(image.bytes.data(), count);
    if (!iap.Download(model->windowBase, data, model->form, wnd))
        return finish(kUpdateDownload, kStatusDownload);
    if (!iap.Upload(model->windowBase, std::span<BYTE>(readBack.data(), count), model->form))
        return finish(kUpdateUpload, kStatusUpload);
    if (!std::equal(data.begin(), data.end(), readBack.begin()))
        return finish(kUpdateVerify, kStatusVerify);
    if (!iap.WriteSignature())
        return finish(kUpdateSignature, kStatusWriteSignature);
    return finish(kUpdateOk, kStatusSuccess);
}

} // namespace fennickiap
