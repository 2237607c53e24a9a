// The mark of a writer whose image is being replaced and was not seen to end whole:
// one entry per writer, named by its ID, in one folder of the machine that every user
// and process shares, so that the next process sees it too, whoever runs it, and
// whichever number the writer has by then. A download sets it when it is asked for and
// its seal takes it away; a Read sets it while it puts a chip's content where the
// download was.
//
// A host stopped between two parts of a download leaves a writer whose stores look
// whole: the parts not yet sent are simply absent (a voice IC's flash data, which a
// file without voice never sends, or the programme's auto command), and neither the
// writer's ROM flag nor the next run could tell that from a download that ended. A
// Read the host gave up on may still end in the writer, or not. Until the image is
// seen to end whole again, nothing is programmed, compared or checked against it,
// and it is not uploaded. The writer's seal says the same on every machine; the mark
// says it before the writer is asked, and for a download that never reached a writer.
#pragma once

#include <filesystem>
#include <string>

namespace brisalt {

// The key of a writer that could not be identified: its mark stands for every writer.
inline constexpr const char* kAnyWriter = "*";

class ImageMark {
public:
    // The folder of the machine's marks: QUILLON_WRITER_MARKS, else the default.
    static std::filesystem::path MachineFolder();

    explicit ImageMark(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    // Both return the cause when the mark could not be set or taken away (an empty
    // text when they could): the caller keeps it in the command log.
    std::string Begin(const std::string& writer) const;
    std::string End(const std::string& writer) const;
    // Whether `writer` is marked (any entry of its name counts).
    bool IsOpen(const std::string& writer) const;
    // Whether no writer is marked: then no writer needs to be identified to know it.
    bool None() const;

private:
    std::filesystem::path PathOf(const std::string& writer) const;
    std::string MakeFolder() const;

    std::filesystem::path m_folder;
};

} // namespace brisalt
