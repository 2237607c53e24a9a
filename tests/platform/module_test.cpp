#include "platform/module.h"

#include "platform/paths.h"
#include "tests/support/child_process.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ::testing::HasSubstr;

// Under the leak checker the loader keeps unloaded libraries mapped, so only a
// plain build can see that a library left the process.
#if defined(QUILLON_SANITIZED)
constexpr bool kUnloadVisible = false;
#else
constexpr bool kUnloadVisible = true;
#endif

// The test libraries live beside the tests, not in the program folder.
std::string TestLib(const char* windowsName) {
    return (std::filesystem::path(QUILLON_TEST_LIB_DIR) / platform::ModulePathFor(windowsName).filename())
        .string();
}

bool IsResident(const std::filesystem::path& file) {
    void* h = ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr)
        ::dlclose(h);
    return h != nullptr;
}

TEST(ModuleTest, MapsWindowsNamesIntoTheProgramFolder) {
    const auto bin = platform::ProgramFolder();
    EXPECT_EQ(platform::ModulePathFor("Lathom.DLL"), bin / "liblathom.so");
    EXPECT_EQ(platform::ModulePathFor("Brisalt.dll"), bin / "libbrisalt.so");
    EXPECT_EQ(platform::ModulePathFor("Pindle"), bin / "libpindle.so");
    EXPECT_EQ(platform::ModulePathFor("libOrrisk.so"), bin / "libOrrisk.so");
    EXPECT_EQ(platform::ModulePathFor("/opt/x/Lathom.DLL"), "/opt/x/Lathom.DLL");
    EXPECT_EQ(platform::ModulePathFor("sub/libx.so"), "sub/libx.so");
    // A shipped library loads by its Windows name from the program folder.
    HMODULE shipped = LoadLibrary("QZCommon.DLL");
    ASSERT_NE(shipped, nullptr) << platform::GetLastLoadError();
    EXPECT_NE(GetProcAddress(shipped, "GetAppDataPath_IDE"), nullptr);
    EXPECT_EQ(FreeLibrary(shipped), TRUE);
}

TEST(ModuleTest, LoadsAttachesOnceAndDetachesAtTheLastFree) {
    const std::filesystem::path file = TestLib("QuillonTestOk.DLL");
    HMODULE first = LoadLibrary(TestLib("QuillonTestOk.DLL"));
    ASSERT_NE(first, nullptr) << platform::GetLastLoadError();
    HMODULE second = LoadLibrary(file.string()); // the same library by its path
    ASSERT_EQ(second, first);

    auto attaches = platform::GetProc<int (*)()>(first, "TestAttachCount");
    ASSERT_NE(attaches, nullptr);
    EXPECT_EQ(attaches(), 1);
    EXPECT_EQ(GetProcAddress(first, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "TestAttachCount"), nullptr);

    int detaches = 0;
    platform::GetProc<void (*)(int*)>(first, "TestSetDetachCounter")(&detaches);
    EXPECT_EQ(FreeLibrary(second), TRUE);
    EXPECT_EQ(detaches, 0);
    EXPECT_TRUE(IsResident(file));
    EXPECT_EQ(FreeLibrary(first), TRUE);
    EXPECT_EQ(detaches, 1);
    EXPECT_TRUE(!IsResident(file) || !kUnloadVisible);
    EXPECT_EQ(FreeLibrary(first), FALSE); // no longer ours
    EXPECT_EQ(FreeLibrary(nullptr), FALSE);
}

TEST(ModuleTest, ALibraryStillLoadedAtProcessEndIsDetached) {
    // The launcher never frees the main library and relies on its detach to save settings.
    void* shared = ::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    int* detaches = static_cast<int*>(shared);
    *detaches = 0;
    quillon_test::ChildProcess child = quillon_test::ChildProcess::Run([&] {
        HMODULE lib = LoadLibrary(TestLib("QuillonTestOk.DLL"));
        if (lib == nullptr)
            return 2;
        platform::GetProc<void (*)(int*)>(lib, "TestSetDetachCounter")(detaches);
        std::exit(0);
    });
    const auto end = child.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(end.has_value()) << "the child never ended";
    EXPECT_TRUE(end->ExitedWith(0)) << end->Describe();
    EXPECT_EQ(*detaches, 1);
    ::munmap(shared, sizeof(int));
}

TEST(ModuleTest, RefusedOrMissingLibraryGivesNullAndAReason) {
    EXPECT_EQ(LoadLibrary(TestLib("QuillonTestRefuse.dll")), nullptr);
    EXPECT_THAT(platform::GetLastLoadError(), HasSubstr("initialisation refused"));
    EXPECT_TRUE(platform::LastLoadRefused());
    EXPECT_TRUE(!IsResident(TestLib("QuillonTestRefuse.dll")) || !kUnloadVisible);

    // A missing file is no refusal, even right after one.
    EXPECT_EQ(LoadLibrary("NoSuchLibrary.DLL"), nullptr);
    EXPECT_THAT(platform::GetLastLoadError(), HasSubstr("libnosuchlibrary.so"));
    EXPECT_FALSE(platform::LastLoadRefused());
    EXPECT_EQ(LoadLibrary(""), nullptr);
    EXPECT_FALSE(platform::GetLastLoadError().empty());
    EXPECT_FALSE(platform::LastLoadRefused());

    EXPECT_EQ(LoadLibrary(TestLib("QuillonTestRefuse.dll")), nullptr);
    HMODULE ok = LoadLibrary(TestLib("QuillonTestOk.dll"));
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(platform::GetLastLoadError().empty());
    EXPECT_FALSE(platform::LastLoadRefused());
    FreeLibrary(ok);
}

TEST(ModuleTest, OnlyTheLibrarysOwnFunctionsCount) {
    // It links a library that refuses to load; that attach function is not its own.
    HMODULE h = LoadLibrary(TestLib("QuillonTestDependent.dll"));
    ASSERT_NE(h, nullptr) << platform::GetLastLoadError();
    EXPECT_NE(GetProcAddress(h, "TestDependentFunction"), nullptr);
    EXPECT_EQ(GetProcAddress(h, "TestRefusedFunction"), nullptr); // its dependency's export
    EXPECT_EQ(GetProcAddress(h, kModuleAttachSymbol), nullptr);
    EXPECT_EQ(FreeLibrary(h), TRUE);
}

} // namespace
