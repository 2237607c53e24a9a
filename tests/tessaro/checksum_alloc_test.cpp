// The checksums of a large image read it where it lies: this program counts every
// byte allocated through operator new while they run, so a copy of the image or
// any buffer that grows with it shows.
#include "mainwin_fixture.h"

#include "common/ByteSum.h"
#include "tessaro/core/CRC16.h"
#include "tessaro/core/FileIo.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_counting{false};
std::atomic<std::size_t> g_bytes{0};

void* Allocate(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) {
        g_bytes.fetch_add(size, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size != 0 ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace tessaro::test {
namespace {

// Counts what operator new hands out while it lives.
class CountAllocations {
public:
    CountAllocations() {
        g_bytes.store(0);
        g_counting.store(true);
    }
    ~CountAllocations() { g_counting.store(false); }
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;
    static std::size_t Bytes() { return g_bytes.load(); }
};

using namespace fileio;

class ChecksumAllocationTest : public MainWindowTest {};

TEST_F(ChecksumAllocationTest, ChecksumsAllocateNothingThatGrowsWithTheImage) {
    constexpr std::size_t kImage = (16u << 20) + 3; // its sum is not a multiple of 65536
    // Far below the image: what may be allocated is bookkeeping, never its bytes.
    constexpr std::size_t kAllowed = 64u << 10;
    CMainUI& m = Window();
    _stBODYINFO* body = SelectIc("QZ20M8");
    ASSERT_NE(body, nullptr);
    m.m_oMemBuffer.ReleaseAllMemory();
    m.m_oMemBuffer.m_pMemCode.assign(kImage, 0x5A);
    m.m_oMemBuffer.m_nLenCode = kImage;
    m.m_oMemBuffer.m_pMemOption.assign(2 * body->nSizeOfOpt, 0);
    m.m_oMemBuffer.m_pMemOption[0] = 0xFF; // every lock bit of word 0 set
    m.m_oMemBuffer.m_nLenOption = static_cast<DWORD>(m.m_oMemBuffer.m_pMemOption.size());
    m.m_pbyTmpBLBuffer.assign(4096, 0xA5);
    m.RefreshFileBufViews();
    view.checks[RANGE_ALL] = 1;
    view.checks[mainui::IDC_CHK_BOOTLOADER] = 1;

    // Every path: bootloader in front, the IC's lock entries, the option area.
    {
        CountAllocations count;
        m.GetCheckSum(1, RANGE_ALL);
        m.GetVerifyCode(1, RANGE_ALL);
        EXPECT_LT(CountAllocations::Bytes(), kAllowed);
    }
    // The numbers are those of the image, not of an empty view.
    view.checks[mainui::IDC_CHK_PREV104] = 1;
    view.checks[mainui::IDC_CHK_BOOTLOADER] = 0;
    view.checks[RANGE_ALL] = 0;
    view.checks[RANGE_CODE] = 1;
    EXPECT_EQ(m.GetCheckSum(1, RANGE_CODE), static_cast<WORD>(0x5Au * kImage));
}

} // namespace
} // namespace tessaro::test
