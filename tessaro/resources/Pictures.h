// The pictures of Tessaro's windows by resource id: the splash picture (317,
// 400 by 228) and the maker's logo of the LCD preview and the About box (311).
// They are drawn here rather than shipped as files, so they scale with nothing
// and need no image reader.
#pragma once

#include <QImage>

namespace tessaro {

inline constexpr int IDB_LOGO = 311;
inline constexpr int IDB_SPLASH = 317;

// The picture, or a null image for an id that names none.
QImage LoadBitmapResource(int id);

} // namespace tessaro
