// The mark of a download sequence that began on a writer and has not ended there,
// one file per writer number beside the command log, so that the next process sees
// it too. A host stopped between two parts of the sequence leaves a writer whose
// stores look whole: the parts not yet sent are simply absent (a voice IC's flash
// data, which a file without voice never sends, or the programme's auto command),
// and neither the writer's ROM flag nor the next run could tell that from a
// download that ended. Until a sequence ends on that writer again, nothing is
// programmed, compared or checked against what it holds.
#pragma once

#include <filesystem>
#include <string>

namespace brisalt {

class DownloadMark {
public:
    explicit DownloadMark(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    // Both return the cause when the mark could not be set or taken away (an empty
    // text when they could): the caller keeps it in the command log.
    std::string Begin(int writer) const;
    std::string End(int writer) const;
    bool IsOpen(int writer) const;

private:
    std::filesystem::path PathOf(int writer) const;

    std::filesystem::path m_folder;
};

} // namespace brisalt
