// The library's exports: thin shims over the one process-wide converter state.
#include "lathom/Lathom.h"
#include "lathom/LathomApp.h"

namespace {

// A function-local static, built on the first call of any export that reaches it. Every such
// export then shares this one instance, with its area store and selection. The language makes that
// first construction happen once even under concurrent calls.
lathom::CLathomApp& App() {
    static lathom::CLathomApp app;
    return app;
}

} // namespace

// The module attaches only when InitInstance succeeds. Its bool result is turned into TRUE or
// FALSE.
QUILLON_EXPORT BOOL QuillonModuleAttach() {
    return App().InitInstance() ? TRUE : FALSE;
}

QUILLON_EXPORT int InitialAreaInfo(const char* icName, ULONG areaMask, int showErrors, int multiIC,
                                   const char* otherChipName) {
    return App().InitialAreaInfo(icName, areaMask, showErrors, multiIC, otherChipName);
}

// The three buffers handed out here are meant to be given back through ReleaseAreaData.
QUILLON_EXPORT int GetAreaData(BYTE** ddf, ULONG* ddfLen, BYTE** rc, ULONG* rcLen, BYTE** asic,
                               ULONG* asicLen, ULONG packIndex, WORD* optionData, ULONG optionSize,
                               int progMode, ULONG writerType, int showErrors, int noWriterType,
                               int convertToDIP) {
    return App().GetAreaData(ddf, ddfLen, rc, rcLen, asic, asicLen, packIndex, optionData, optionSize,
                             progMode, writerType, showErrors, noWriterType, convertToDIP);
}

QUILLON_EXPORT void ReleaseAreaData(BYTE** ddf, BYTE** rc, BYTE** asic) {
    // Called through the class rather than App(), so releasing buffers never constructs or touches
    // the shared converter state.
    lathom::CLathomApp::ReleaseAreaData(ddf, rc, asic);
}

QUILLON_EXPORT int GetParamInfo(char* name, ULONG nameSize, ULONG* value, int* index, int mode) {
    return App().GetParamInfo(name, nameSize, value, index, mode);
}

QUILLON_EXPORT int ModifyInfo(std::string keyValue, int area) {
    // The string arrives by value and is moved on, so the caller's copy is left untouched.
    return App().ModifyInfo(std::move(keyValue), area);
}

QUILLON_EXPORT ULONG MakeROMRangedFormat(BYTE romType, int enable, BYTE* buf, WORD bufLen) {
    return App().MakeROMRangedFormat(romType, enable, buf, bufLen);
}

QUILLON_EXPORT ULONG ParseROMRangedFormat(BYTE count, BYTE* romType, BYTE* buf, WORD bufLen) {
    return App().ParseROMRangedFormat(count, romType, buf, bufLen);
}

// Overwrites the area store IC by IC, so the caller must set up its IC again afterwards.
QUILLON_EXPORT int DebugEformatINI() {
    return App().DebugEformatINI();
}

QUILLON_EXPORT BYTE GetROMIndex(BYTE romType) {
    return App().GetROMIndex(romType);
}

QUILLON_EXPORT BYTE GetROMType(BYTE slot) {
    return App().GetROMType(slot);
}

QUILLON_EXPORT int GetIRCMessage(BYTE* kind, float* frequency, int* isMHz) {
    return App().GetIRCMessage(kind, frequency, isMHz);
}

QUILLON_EXPORT int GetLIRCMessage(BYTE* kind, float* frequency, int* isMHz) {
    return App().GetLIRCMessage(kind, frequency, isMHz);
}

QUILLON_EXPORT int GetMIRCMessage(BYTE* kind, float* frequency, int* isMHz) {
    return App().GetMIRCMessage(kind, frequency, isMHz);
}

QUILLON_EXPORT BYTE GetTrimType(BYTE* type) {
    return App().GetTrimType(type);
}

QUILLON_EXPORT int ModifyINIValue(BYTE code, ULONG value, ULONG chip) {
    return App().ModifyINIValue(code, value, chip);
}

QUILLON_EXPORT int GetDdfRCData(ULONG selector, void* out, ULONG outSize) {
    return App().GetDdfRCData(selector, out, outSize);
}

// The third argument is accepted but never passed on.
QUILLON_EXPORT int GetEEADDClk(std::string fieldName, void* out, int /*ignored*/) {
    return App().GetEEADDClk(fieldName, out);
}

QUILLON_EXPORT int GetTrimData(WORD* optionWords, ULONG byteCount, BYTE** out, ULONG* outLen) {
    return App().GetTrimData(optionWords, byteCount, out, outLen);
}

// Pairs with GetTrimData and goes through the class, as ReleaseAreaData does.
QUILLON_EXPORT void ReleaseTrimData(BYTE** out) {
    lathom::CLathomApp::ReleaseTrimData(out);
}

QUILLON_EXPORT int NeedtoTrim(int trimKind, WORD* optionWords, ULONG byteCount, int* needed) {
    return App().NeedtoTrim(trimKind, optionWords, byteCount, needed);
}

// Returns the value unchanged without reaching the converter state.
QUILLON_EXPORT ULONG_PTR ConfigShift(ULONG_PTR value) {
    return value;
}
