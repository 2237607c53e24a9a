// The mark of a writer whose image is being replaced and was not seen to end whole:
// one file per writer number beside the command log, so that the next process sees
// it too. A whole download sets it and one that ends well takes it away; so does a
// Read, which puts the chip's content where the download was.
//
// A host stopped between two parts of a download leaves a writer whose stores look
// whole: the parts not yet sent are simply absent (a voice IC's flash data, which a
// file without voice never sends, or the programme's auto command), and neither the
// writer's ROM flag nor the next run could tell that from a download that ended. A
// Read the host gave up on may still end in the writer, or not. Until the image is
// seen to end whole again, nothing is programmed, compared or checked against it,
// and it is not uploaded.
#pragma once

#include <filesystem>
#include <string>

namespace brisalt {

class ImageMark {
public:
    explicit ImageMark(std::filesystem::path folder) : m_folder(std::move(folder)) {}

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
