// Where a chip operation failed, as the user reads it: the launcher's main window
// offscreen, this test as its command-mode console, the writer simulator as a third
// process. A Verify that fails in the code, the option or the data area names that
// area and the element's address in it, as the writer reports the place in its flash.
#include "CmdModeProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace e2e;

class WriterAddressText : public CmdModeProcess {};

TEST_F(WriterAddressText, AFailedVerifyNamesTheAreaAndTheAddressInIt) {
    OpenAndDownload();
    ASSERT_FALSE(HasFatalFailure());
    const struct {
        const char* poke; // a chip request that makes the chip differ from the image
        const char* says;
    } rows[] = {
        // QZ20M8: code words (two bytes each), option words, data bytes.
        {"chip writer=1 area=0 offset=0x10 hex=A55A", "Verify Error (Code:Address->8H)"},
        {"chip writer=1 area=1 offset=4 hex=5A", "Verify Error (Option:Address->2H)"},
        {"chip writer=1 area=2 offset=5 hex=5A", "Verify Error (Data:Address->5H)"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.poke);
        ASSERT_EQ(Send(CMDMODE_PROGRAM), 1u) << Texts();
        Control(r.poke);
        m_received.clear();
        EXPECT_EQ(Send(CMDMODE_VERIFY), 0u) << Texts();
        EXPECT_TRUE(Said(r.says)) << Texts();
        EXPECT_FALSE(Said("Unknown")) << Texts();
    }
}

} // namespace
