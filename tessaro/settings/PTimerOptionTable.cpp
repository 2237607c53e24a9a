/*
 * Describes the P-Timer chip's options as a constant row table and loads it into an
 * OptionTableModel. Each row names a 16-bit field by the index of its low byte, the high byte
 * being the one before, and a mask over that field. Named choices carry values already placed
 * within the field; numeric rows carry only a count. Rows sharing a byte use disjoint masks, so
 * ORing every choice into the cleared buffer never mixes two rows' bits.
 */
#include "tessaro/settings/PTimerOptionTable.h"

#include <array>
#include <span>
#include <string>

namespace ptimer {
namespace {

// The choice's value within the field; reading matches it against the field after masking.
struct Choice {
    DWORD mask;
    const char* text;
};

// A row with named choices lists them; a numeric row has `numeric` choices.
struct Row {
    const char* name;
    const char* text;
    DWORD offset;
    DWORD mask;
    std::span<const Choice> choices;
    WORD numeric = 0;
};

// OSC and OSCON share offset 0 as bits 3 and 2. The second text must equal
// OptionTableModel::kCalibratedOsc for that choice to enable calibration.
constexpr Choice kOsc[] = {{0x000, "32K OSC"}, {0x008, "Internal RC OSC"}};
constexpr Choice kOscon[] = {{0x000, "OSC Turn Off"}, {0x004, "OSC Turn On"}};
constexpr Choice kOmod[] = {{0x000, "MODE 0 (Continuous Mode)"},
                            {0x004, "MODE 1 (One Period Mode)"},
                            {0x008, "MODE 2 (One Pulse Mode)"}};
// Values step by 2 over the mask's bits 1 to 3; 0x00E has no choice, so reading it keeps the
// previous choice.
constexpr Choice kPcr0m[] = {{0x000, "Fsys"},    {0x002, "Fsys/2"},  {0x004, "Fsys/4"}, {0x006, "Fsys/8"},
                             {0x008, "Fsys/16"}, {0x00A, "Fsys/32"}, {0x00C, "Fsys/64"}};
// The mask reaches bit 0 of the byte before offset 3, which the last three choices set; that byte
// is PCR0M's low byte, where PCR0M uses bits 1 to 3.
constexpr Choice kPcr1m[] = {
    {0x000, "TMR0_OV"},      {0x001, "TMR0_OV/2"},    {0x002, "TMR0_OV/2^2"},  {0x003, "TMR0_OV/2^3"},
    {0x004, "TMR0_OV/2^4"},  {0x005, "TMR0_OV/2^5"},  {0x006, "TMR0_OV/2^6"},  {0x007, "TMR0_OV/2^7"},
    {0x008, "TMR0_OV/2^8"},  {0x009, "TMR0_OV/2^9"},  {0x00A, "TMR0_OV/2^10"}, {0x00B, "TMR0_OV/2^11"},
    {0x00C, "TMR0_OV/2^12"}, {0x00D, "TMR0_OV/2^13"}, {0x00E, "TMR0_OV/2^14"}, {0x00F, "TMR0_OV/2^15"},
    {0x100, "TMR0_OV/2^16"}, {0x101, "TMR0_OV/2^17"}, {0x102, "TMR0_OV/2^18"}};
constexpr Choice kOact[] = {{0x000, "Active Low"}, {0x002, "Active High"}};
constexpr Choice kLact[] = {{0x000, "Low Active (Low to Driving LED)"},
                            {0x008, "High Active (High to Driving LED)"}};
constexpr Choice kLout[] = {{0x000, "None (No Output)"},
                            {0x004, "When Active (Output When OUT Pad at Active State)"},
                            {0x008, "When Inactive (Output When OUT Pad at Inactive State)"},
                            {0x00C, "Both Active and Inactive (Output When OUT Pad Both State)"}};
constexpr Choice kL2cmp[] = {{0x000, "LED1/2 Standalone"},
                             {0x001, "LED2 Output is Complement to LED1 in Its Active State"}};
// The mask joins bit 3 of the low byte with bits 0 and 1 of the byte before. For L1MOD at offset 6
// that byte is L1OUT's at offset 5, where L1OUT uses bits 2 and 3. "Level" sets all three bits.
constexpr Choice kL1mod[] = {{0x000, "Normal (Output the L1FREQ Defining Waveform)"},
                             {0x008, "2 Combo (Output L1FREQ and L1FREQ/2 Logical AND Result)"},
                             {0x100, "3 Combo (Output L1FREQ, L1FREQ/2, L1FREQ/4 Logical AND Result)"},
                             {0x200, "One Shot (Output One Cycle of L1FREQ Defining Waveform)"},
                             {0x308, "Level (Ignore the L1FREQ Setting)"}};
// The second LED's list spells "One shot" in lower case.
constexpr Choice kL2mod[] = {{0x000, "Normal (Output the L1FREQ Defining Waveform)"},
                             {0x008, "2 Combo (Output L1FREQ and L1FREQ/2 Logical AND Result)"},
                             {0x100, "3 Combo (Output L1FREQ, L1FREQ/2, L1FREQ/4 Logical AND Result)"},
                             {0x200, "One shot (Output One Cycle of L1FREQ Defining Waveform)"},
                             {0x308, "Level (Ignore the L1FREQ Setting)"}};
// The values fill bits 0 to 2, beside bit 3 that the mode and active-level rows use at the same
// offsets.
constexpr Choice kLfreq[] = {{0, "TMR0_OV/2"},  {1, "TMR0_OV/4"},  {2, "TMR0_OV/8"},   {3, "TMR0_OV/16"},
                             {4, "TMR0_OV/32"}, {5, "TMR0_OV/64"}, {6, "TMR0_OV/128"}, {7, "TMR0_OV/256"}};
// "Fsys/18" is the chip's own label for the third carrier.
constexpr Choice kLcarr[] = {{0, "No Carrier"}, {1, "Fsys/2"},  {2, "Fsys/4"},  {3, "Fsys/18"},
                             {4, "Fsys/16"},    {5, "Fsys/32"}, {6, "Fsys/64"}, {7, "TMR0_OV/2"}};

// Numeric choices 0 to 255 split into two nibbles under a 0x0F0F mask: 0xA5 becomes 0x0A in the
// high byte and 0x05 in the low byte.
constexpr WORD kPreloadChoices = 256;

// Rows are added in this order, which gives each its row index. The preload rows at offsets 11, 13
// and 15 use bytes 10 to 15, making the option data 16 bytes.
const std::array<Row, kOptionRows> kRows = {{
    {.name = "OSC", .text = "Oscillator Type Definition", .offset = 0, .mask = 0x0008, .choices = kOsc},
    {.name = "OSCON",
     .text = "Oscillator Keep on in Standby Mode",
     .offset = 0,
     .mask = 0x0004,
     .choices = kOscon},
    {.name = "OMOD", .text = "Operating Mode Selection", .offset = 1, .mask = 0x000C, .choices = kOmod},
    {.name = "PCR0M",
     .text = "TMR0 Prescaler Output Clock Selection",
     .offset = 2,
     .mask = 0x000E,
     .choices = kPcr0m},
    {.name = "PCR1M",
     .text = "TMR1 Prescaler Output Clock Selection",
     .offset = 3,
     .mask = 0x010F,
     .choices = kPcr1m},
    {.name = "OACT",
     .text = "OUT Pad Active High/Low Setting",
     .offset = 1,
     .mask = 0x0002,
     .choices = kOact},
    {.name = "L1ACT", .text = "LED1 Active High/Low Setting", .offset = 4, .mask = 0x0008, .choices = kLact},
    {.name = "L2ACT", .text = "LED2 Active High/Low Setting", .offset = 7, .mask = 0x0008, .choices = kLact},
    {.name = "L1OUT", .text = "LED1 Output State", .offset = 5, .mask = 0x000C, .choices = kLout},
    {.name = "L2OUT", .text = "LED2 Output State", .offset = 8, .mask = 0x000C, .choices = kLout},
    {.name = "L2CMP",
     .text = "LED2 Complement Output Setting",
     .offset = 1,
     .mask = 0x0001,
     .choices = kL2cmp},
    {.name = "L1MOD", .text = "LED1 Output Mode Setting", .offset = 6, .mask = 0x0308, .choices = kL1mod},
    {.name = "L2MOD", .text = "LED2 Output Mode Setting", .offset = 9, .mask = 0x0308, .choices = kL2mod},
    {.name = "L1FREQ", .text = "LED1 Output Square Waveform", .offset = 6, .mask = 0x0007, .choices = kLfreq},
    {.name = "L2FREQ", .text = "LED2 Output Square Waveform", .offset = 9, .mask = 0x0007, .choices = kLfreq},
    {.name = "L1CARR",
     .text = "LED1 Carrier Waveform Definition",
     .offset = 4,
     .mask = 0x0007,
     .choices = kLcarr},
    {.name = "L2CARR",
     .text = "LED2 Carrier Waveform Definition",
     .offset = 7,
     .mask = 0x0007,
     .choices = kLcarr},
    {.name = "TMR0",
     .text = "TMR0 Count Register Preload Value",
     .offset = 11,
     .mask = 0x0F0F,
     .choices = {},
     .numeric = kPreloadChoices},
    {.name = "TMR1A",
     .text = "TMR1 First Count Register Preload Value",
     .offset = 13,
     .mask = 0x0F0F,
     .choices = {},
     .numeric = kPreloadChoices},
    {.name = "TMR1B",
     .text = "TMR1 Second Count Register Preload Value",
     .offset = 15,
     .mask = 0x0F0F,
     .choices = {},
     .numeric = kPreloadChoices},
}};

} // namespace

int LoadOptionConfig(OptionTableModel& table) {
    table.InitialOptionTable(kOptionRows);
    for (const Row& row : kRows) {
        const bool named = !row.choices.empty();
        const WORD count = named ? static_cast<WORD>(row.choices.size()) : row.numeric;
        // Every row starts at choice 0, and byValueMode is 0; the function returns 1 whatever
        // AddOption and AddSubOption return.
        table.AddOption(row.name, row.text, 0, row.offset, row.mask, count, named ? 1 : 0, 0);
        // Choices follow their row at once and in index order, as AddSubOption requires.
        for (std::size_t i = 0; named && i < row.choices.size(); ++i)
            table.AddSubOption(static_cast<DWORD>(i), row.choices[i].mask, row.choices[i].text);
    }
    return 1;
}

} // namespace ptimer
