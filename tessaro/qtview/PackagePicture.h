// The pictures of the package dialog, drawn from the package's family and pin
// count, so that one drawing serves every picture-table row of its kind.
#pragma once

#include <QPixmap>

#include <string>

namespace qtview {

// A 190 x 190 picture of a picture-table row (white background).
QPixmap PackagePicture(const std::string& name);

} // namespace qtview
