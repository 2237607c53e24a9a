#include "lathom/LathomApp.h"
#include "lathom/PackageArea.h"

#include "common/ByteOrder.h"

#include "lathom/Errors.h"
#include "lathom/TextUtil.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <cassert>
#include <cstring>
#include <memory>

namespace lathom {

using namespace layout;

namespace {

constexpr std::string_view kCaption = "Lathom";

// A heap block handed to the caller; it comes back through a release export.
BYTE* HandOut(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty())
        return nullptr;
    auto block = std::make_unique<BYTE[]>(bytes.size());
    std::memcpy(block.get(), bytes.data(), bytes.size());
    return block.release();
}

void Free(BYTE** p) {
    if (p && *p) {
        std::unique_ptr<BYTE[]> owned(*p);
        *p = nullptr;
    }
}

} // namespace

bool CLathomApp::InitInstance() {
    m_hostFolder = platform::ProgramFolder();
    return true;
}

void CLathomApp::ShowError(int code, std::string_view bodyName) const {
    // Without the place, the caller can say only that the driver failed to load; a
    // driver that puts a lock page past its own IC's memory is mended only by its author.
    if (!m_showErrors && m_refusalNote.empty())
        return;
    std::string text(CodeText(code));
    if (!bodyName.empty())
        text += "(Body: " + std::string(bodyName) + ")";
    MessageBox(nullptr, text + m_refusalNote, kCaption, MB_OK);
}

// ---------------------------------------------------------------------------------

int CLathomApp::InitialAreaInfo(const char* icName, ULONG areaMask, int showErrors, int multiIC,
                                const char* otherChipName) {
    m_showErrors = showErrors;
    m_storeValid = false;
    m_refusalNote.clear();
    // What an earlier IC's trimming noted must not reach the messages of this one.
    m_rc = {};
    m_area.ResetAreas();

    const std::string name = icName ? icName : "";
    LoadedDriver driver;
    int code = LoadDriver(name, driver);
    if (code == kOk) {
        if (!driver.secondLine.empty())
            m_area.InitOtherChip();
        code = ParseBody(driver.bodyLine, driver.ini.Path(), areaMask, 0, multiIC,
                         otherChipName ? otherChipName : "", SlaveSelected());
        if (code == kOk && !driver.secondLine.empty())
            code = ParseBody(driver.secondLine, driver.ini.Path(), areaMask, 1, multiIC, "", false);
    }
    driver.ini.Remove();
    if (code != kOk) {
        ShowError(code, name);
        return 0;
    }
    m_storeValid = true;
    if (showErrors)
        for (const auto& page : m_area.DumpDdf())
            MessageBox(nullptr, page, kCaption, MB_OK);
    return 1;
}

int CLathomApp::GetAreaData(BYTE** ddf, ULONG* ddfLen, BYTE** rc, ULONG* rcLen, BYTE** asic, ULONG* asicLen,
                            ULONG packIndex, const WORD* optionData, ULONG optionSize, int progMode,
                            ULONG writerType, int showErrors, int noWriterType, int convertToDIP) {
    if (!ddf || !ddfLen || !rc || !rcLen || !asic || !asicLen)
        return 0;
    *ddf = *rc = *asic = nullptr;
    *ddfLen = *rcLen = *asicLen = 0;
    m_showErrors = showErrors;
    m_refusalNote.clear();
    if (!m_storeValid)
        return 0;

    const std::string bodyName = m_area.GetText(kTextBodyName, 0);
    for (unsigned chip = 0; chip < 2; ++chip) {
        if (!m_area.HasChip(chip))
            continue;
        const int code =
            FinishAreas(optionData, optionSize, progMode, noWriterType, writerType, packIndex, chip);
        if (code != kOk) {
            ShowError(code, bodyName);
            return 0;
        }
    }

    // A DIP conversion holds only for this hand-out: undo it on every way out, so the
    // next call starts from the package's own pins and flag.
    CDipConversion dip(m_area);
    if (convertToDIP)
        dip.Apply(packIndex, GetNewestDriver(kDriverMcu));

    m_area.UpdateCheckSums();
    AreaBuffers buffers;
    if (const int code = m_area.BuildAreaData(buffers); code != kOk) {
        ShowError(code, bodyName);
        return 0;
    }
    PublishPackOffsets(buffers.asic);
    // Without an RC area the writer trims nothing (a second body's RC data never goes
    // out alone), so no oscillator message may say it will.
    if (buffers.rc.empty())
        m_rc.hircCode = m_rc.mircCode = 0;
    if (showErrors)
        for (const auto& page : m_area.DumpDdf())
            MessageBox(nullptr, page, kCaption, MB_OK);

    *ddf = HandOut(buffers.ddf);
    *ddfLen = static_cast<ULONG>(buffers.ddf.size());
    *rc = HandOut(buffers.rc);
    *rcLen = static_cast<ULONG>(buffers.rc.size());
    *asic = HandOut(buffers.asic);
    *asicLen = static_cast<ULONG>(buffers.asic.size());
    return 1;
}

void CLathomApp::ReleaseAreaData(BYTE** ddf, BYTE** rc, BYTE** asic) {
    Free(ddf);
    Free(rc);
    Free(asic);
}

void CLathomApp::ReleaseTrimData(BYTE** out) {
    Free(out);
}

int CLathomApp::GetParamInfo(char* name, ULONG nameSize, ULONG* value, int* index, int mode) const {
    if (!m_storeValid || !name || !value || !index)
        return 0;
    if (mode != 0) {
        const int start = *index < 0 ? 0 : *index + 1;
        for (std::size_t i = static_cast<std::size_t>(start); i < kDdfFieldCount; ++i) {
            if (!kDdfFields[i].param)
                continue;
            const std::string_view field = kDdfFields[i].name;
            if (nameSize < field.size() + 1)
                return 0;
            std::memcpy(name, field.data(), field.size());
            name[field.size()] = '\0';
            *value = i == kDeviceName ? 0 : m_area.GetDdfValue(i, 0);
            *index = static_cast<int>(i);
            return 1;
        }
        return 0;
    }
    // Callers of mode 0 hand a zero-terminated name in a 100-byte buffer and pass a
    // name size that says nothing about it (0 or 4), so the size cannot bound the
    // name; the buffer they all use does.
    const auto code = CAreaInfo::GetSettingCode(std::string_view(name, strnlen(name, kParamNameBuffer)));
    if (!code || *code != *value)
        return 0;
    *value = m_area.GetSetting(*code, 0);
    return 1;
}

int CLathomApp::ModifyInfo(std::string keyValue, int area) {
    if (!m_storeValid)
        return 0;
    const std::string key = GetToken(keyValue, "=");
    std::optional<unsigned> setting;
    if (area != 0) {
        if (!m_area.IsDdfParam(key, 0))
            return 0;
    } else if (!m_area.IsRcParam(key, 0)) {
        setting = CAreaInfo::GetSettingCode(key);
        if (!setting)
            return 0;
    }
    RemoveAll(keyValue, '=');
    // Every other name compares without case; the name field is text in any spelling.
    if (area != 0 && EqualsNoCase(key, "DeviceName")) {
        char text[12] = {};
        std::memcpy(text, keyValue.data(), std::min<std::size_t>(keyValue.size(), sizeof text));
        return m_area.SetDdfData(kDeviceName, text, sizeof text, 0) ? 1 : 0;
    }
    const std::uint32_t v = String2Data(keyValue);
    std::uint8_t bytes[4] = {};
    quillon::PutLe32(bytes, v);
    if (area != 0)
        return m_area.SetDdfData(key, bytes, 4, 0) ? 1 : 0;
    if (setting)
        return m_area.SetSetting(*setting, v, 0) ? 1 : 0;
    return m_area.SetRcData(key, bytes, 4, 0) ? 1 : 0;
}

int CLathomApp::ModifyINIValue(BYTE code, ULONG value, ULONG chip) {
    if (!m_storeValid)
        return 0;
    return m_area.SetSetting(code, value, chip != 0 ? 1 : 0) ? 1 : 0;
}

int CLathomApp::GetDdfRCData(ULONG selector, void* out, ULONG outSize) const {
    if (!out || !m_area.HasChip(0))
        return 0;
    switch (selector) {
    case 0: {
        if (outSize < 4)
            return 0;
        const std::uint32_t v = m_area.GetSetting(kSetRefFrequency, 0);
        std::memcpy(out, &v, 4);
        return 1;
    }
    case 1: {
        std::uint8_t flag = 0;
        if (outSize < 1 || !m_area.GetRcData("CalibrationFlag", &flag, 1, 0))
            return 0;
        *static_cast<std::uint8_t*>(out) = static_cast<std::uint8_t>((flag >> 7) & 1);
        return 1;
    }
    case 2: {
        // The option flash address, its first two bytes replaced by the trim voltage.
        if (outSize < 4)
            return 0;
        const std::uint32_t v = m_area.GetSetting(kSetOptionFlash, 0);
        std::memcpy(out, &v, 4);
        std::uint8_t vdd[2];
        if (m_area.GetRcData("TrimRCVDD", vdd, 2, 0))
            std::memcpy(out, vdd, 2);
        return 1;
    }
    case 3: {
        std::uint8_t vdd[2];
        if (outSize < 2 || !m_area.GetRcData("TrimRCVDD", vdd, 2, 0))
            return 0;
        std::memcpy(out, vdd, 2);
        return 1;
    }
    default:
        return 0;
    }
}

int CLathomApp::GetEEADDClk(const std::string& fieldName, void* out) const {
    return m_area.CopyDdfField(fieldName, out) ? 1 : 0;
}

int CLathomApp::GetIRCMessage(BYTE* kind, float* frequency, int* isMHz) const {
    if (kind)
        *kind = m_rc.hircKind;
    if (frequency)
        *frequency = m_rc.hircFreq;
    if (isMHz)
        *isMHz = m_rc.hircMHz;
    return m_rc.hircCode;
}

int CLathomApp::GetLIRCMessage(BYTE* kind, float* frequency, int* isMHz) const {
    if (kind)
        *kind = m_rc.hircKind;
    if (frequency)
        *frequency = m_rc.lircFreq;
    if (isMHz)
        *isMHz = m_rc.lircMHz;
    return m_rc.hircCode;
}

int CLathomApp::GetMIRCMessage(BYTE* kind, float* frequency, int* isMHz) const {
    if (kind)
        *kind = m_rc.mircKind;
    if (frequency)
        *frequency = m_rc.mircFreq;
    if (isMHz)
        *isMHz = m_rc.mircMHz;
    return m_rc.mircCode;
}

BYTE CLathomApp::GetTrimType(BYTE* type) const {
    const BYTE t = static_cast<BYTE>(m_rc.trimType);
    if (type)
        *type = t;
    return t;
}

} // namespace lathom
