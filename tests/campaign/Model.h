// Which steps the writer and the front end have every reason to carry out: no fault
// armed on the step, the writer it names on the bus, and what the step acts on in
// place (a download of the seed's file sealed in that writer and not since replaced
// by a chip's content, the front end's own download of the file it shows). Such a
// step must end ok and right; a refusal is the program's fault, not the seed's.
// Where its outcome hangs on the chip (a blank check of a programmed chip, a verify
// of a chip that holds something else, anything on a locked chip) the chip is read
// before the step, and only the outcome it leaves no doubt about is demanded.
// Where there is doubt, nothing is demanded: a wrong demand is a false alarm.
#pragma once

#include "tests/campaign/Oracle.h"
#include "tests/campaign/Plan.h"
#include "tests/campaign/Road.h"
#include "tests/campaign/Seed.h"
#include "tests/campaign/Sim.h"

#include <array>

namespace campaign {

class Model {
public:
    // `layout`, `kinds`: where the writer's stores hold each chip area's image, and
    // the stores a download leaves (the golden download's).
    Model(Road road, const Job& job, Layout layout, Stores kinds);

    // Before the step runs: whether it must end ok and right. `writer` is the
    // simulator's writer the step names, `plugged` whether it is on the bus.
    bool MustSucceed(const Step& step, Sim& writer, bool plugged) const;

    // After the step: how it ended, on simulator writer `writer` (1, 2).
    void Note(const Step& step, int writer, Verdict verdict);
    // The simulator started again: its writers hold nothing.
    void WriterLost();
    // The front end's own file changed (opened, modified), or its writer was lost and
    // found again: its chip operations wait for its next download.
    void FrontEndChanged() { m_frontEndReady = false; }
    // Whether the front end holds a file to download (the command mode's window).
    void FrontEndHoldsFile(bool holds) { m_frontEndFile = holds; }

private:
    // What a writer holds, as far as the campaign is sure of it.
    enum class Held {
        Unsure,   // nothing, or a download or Read that was not seen to end well
        Download, // the seed's file, downloaded and sealed
        ReadBack, // a chip's content, from a Read that ended well
    };
    bool ChipOperationValid(const Step& step, Held held, Sim& writer) const;
    bool AutoValid(Sim& writer) const;
    // Whether every byte `step` names (the whole chip when it names none) is blank.
    bool Blank(const Step& step, Sim& writer) const;
    // Whether the chip holds the writer's image in every region `step` names (each
    // image area when it names none); with `orBlank`, a blank byte will do too.
    bool HoldsImage(const Step& step, Sim& writer, bool orBlank) const;
    bool WindowRoad() const { return m_road == Road::CommandMode || m_road == Road::Window; }

    Road m_road;
    const Job& m_job;
    Layout m_layout;
    Stores m_kinds;
    std::array<Held, 3> m_held{Held::Unsure, Held::Unsure, Held::Unsure};
    bool m_frontEndReady = false;
    bool m_frontEndFile = true;
};

} // namespace campaign
