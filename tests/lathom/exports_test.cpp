// The shared library as callers bind it: by name, before any IC is selected.
#include "lathom/Lathom.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "writer/protocol/AreaLayout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class LathomLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        module = LoadLibrary("Lathom.DLL");
        // ASSERT in SetUp ends the test at once when loading fails, with the platform's load error
        // as the message.
        ASSERT_NE(module, nullptr) << platform::GetLastLoadError();
    }
    void TearDown() override {
        // TearDown still runs after a failed SetUp, so the null check keeps it from freeing a
        // module that never loaded.
        if (module)
            FreeLibrary(module);
    }
    // Looks an export up and casts it to the given pointer type; a missing name is only an EXPECT
    // failure, so the null result is still handed back.
    template <class Fn> Fn Get(const char* name) {
        auto fn = platform::GetProc<Fn>(module, name);
        EXPECT_NE(fn, nullptr) << name;
        return fn;
    }
    HMODULE module = nullptr;
};

TEST_F(LathomLibrary, ExportsAllTwentyOneNames) {
    const char* names[] = {
        "InitialAreaInfo",     "GetAreaData",          "ReleaseAreaData", "GetParamInfo",    "ModifyInfo",
        "MakeROMRangedFormat", "ParseROMRangedFormat", "DebugEformatINI", "GetROMIndex",     "GetROMType",
        "GetIRCMessage",       "GetLIRCMessage",       "GetMIRCMessage",  "ModifyINIValue",  "GetDdfRCData",
        "GetEEADDClk",         "GetTrimType",          "GetTrimData",     "ReleaseTrimData", "NeedtoTrim",
        "ConfigShift"};
    // All 21 exports must be found by their plain, undecorated names.
    for (const char* name : names)
        EXPECT_NE(::GetProcAddress(module, name), nullptr) << name;
    // Internals stay hidden.
    EXPECT_EQ(::GetProcAddress(module, "_ZN6lathom8CodeTextEi"), nullptr);
}

TEST_F(LathomLibrary, BeforeAnyIcEverythingFailsSafely) {
    auto configShift = Get<decltype(&ConfigShift)>("ConfigShift");
    int x = 0;
    const auto p = reinterpret_cast<ULONG_PTR>(&x);
    // With no IC selected ConfigShift hands its argument back unchanged; an address is passed so
    // any shift would change the value.
    EXPECT_EQ(configShift(p), p);

    auto getAreaData = Get<decltype(&GetAreaData)>("GetAreaData");
    // Outputs are preset to non-zero values so the test can see that the failing call resets them
    // to null and zero.
    BYTE* ddf = reinterpret_cast<BYTE*>(&x); // stale caller values must not survive
    BYTE *rc = nullptr, *asic = nullptr;
    ULONG ddfLen = 7, rcLen = 7, asicLen = 7;
    WORD option[32] = {};
    EXPECT_EQ(getAreaData(&ddf, &ddfLen, &rc, &rcLen, &asic, &asicLen, 0, option, 64, 1, 0, 0, 1, 0), 0);
    EXPECT_EQ(ddf, nullptr);
    EXPECT_EQ(ddfLen, 0u);
    EXPECT_EQ(asicLen, 0u);
    // A null first out-pointer is refused with 0 instead of being written through.
    EXPECT_EQ(getAreaData(nullptr, &ddfLen, &rc, &rcLen, &asic, &asicLen, 0, option, 64, 1, 0, 0, 1, 0), 0);

    char name[32] = {};
    ULONG value = 0;
    int index = 0;
    EXPECT_EQ(Get<decltype(&GetParamInfo)>("GetParamInfo")(name, sizeof name, &value, &index, 1), 0);
    EXPECT_EQ(Get<decltype(&ModifyINIValue)>("ModifyINIValue")(16, 1, 0), 0);
    EXPECT_EQ(Get<decltype(&ModifyInfo)>("ModifyInfo")(std::string("Version=1"), 1), 0);
    EXPECT_EQ(Get<decltype(&GetROMIndex)>("GetROMIndex")(1), 0);
    BYTE buf[16] = {};
    // Zero bytes are reported as written into the buffer.
    EXPECT_EQ(Get<decltype(&MakeROMRangedFormat)>("MakeROMRangedFormat")(1, 1, buf, sizeof buf), 0u);
    BYTE* trim = reinterpret_cast<BYTE*>(&x);
    ULONG trimLen = 3;
    EXPECT_EQ(Get<decltype(&GetTrimData)>("GetTrimData")(option, 64, &trim, &trimLen), 0);
    EXPECT_EQ(trim, nullptr);

    BYTE *a = nullptr, *b = nullptr, *c = nullptr;
    // Release accepts null pointers behind valid addresses as well as null addresses, and leaves
    // the pointers null.
    Get<decltype(&ReleaseAreaData)>("ReleaseAreaData")(&a, &b, &c);
    Get<decltype(&ReleaseAreaData)>("ReleaseAreaData")(nullptr, nullptr, nullptr);
    Get<decltype(&ReleaseTrimData)>("ReleaseTrimData")(nullptr);
    EXPECT_EQ(a, nullptr);
}

TEST_F(LathomLibrary, NoDriverInTheProgramFolderFailsQuietly) {
    // The program folder of the build holds no driver file of this name pattern
    // unless one ships; either way the call must answer without a crash.
    auto init = Get<decltype(&InitialAreaInfo)>("InitialAreaInfo");
    // An IC name with no driver, and a null name with a null last argument, both give 0 rather
    // than a crash.
    EXPECT_EQ(init("NO-SUCH-IC", 0, 0, 0, ""), 0);
    EXPECT_EQ(init(nullptr, 0, 0, 0, nullptr), 0);
}

TEST_F(LathomLibrary, ShippedIcThroughTheExports) {
    // The library finds the drivers beside itself, in the program folder; the build
    // always puts one there.
    ASSERT_FALSE(platform::GlobNoCase(platform::ProgramFolder(), "DriverMCU_*.DRV").empty())
        << "no driver in the program folder";
    auto init = Get<decltype(&InitialAreaInfo)>("InitialAreaInfo");
    // Selecting the shipped IC returns 1, after which ModifyInfo succeeds where it returned 0
    // before any IC.
    ASSERT_EQ(init("QZ20M8", 0, 0, 0, ""), 1);
    EXPECT_EQ(Get<decltype(&ModifyInfo)>("ModifyInfo")(std::string("FuncMap2=3"), 1), 1);
    BYTE *ddf = nullptr, *rc = nullptr, *asic = nullptr;
    ULONG ddfLen = 0, rcLen = 0, asicLen = 0;
    WORD option[32] = {};
    auto getAreaData = Get<decltype(&GetAreaData)>("GetAreaData");
    ASSERT_EQ(getAreaData(&ddf, &ddfLen, &rc, &rcLen, &asic, &asicLen, 0, option, 64, 1, 0, 0, 1, 0), 1);
    ASSERT_NE(ddf, nullptr);
    // The DDF buffer carries a valid check sum and holds the IC name as a C string from byte
    // offset 2.
    EXPECT_TRUE(lathom::layout::CheckSumHolds(std::span<const BYTE>(ddf, ddfLen)));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ddf) + 2), "QZ20M8");
    // Release frees through the pointer addresses and sets each of them to null.
    Get<decltype(&ReleaseAreaData)>("ReleaseAreaData")(&ddf, &rc, &asic);
    EXPECT_EQ(ddf, nullptr);
    EXPECT_EQ(asic, nullptr);
}

} // namespace
