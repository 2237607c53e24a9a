// The pictures of Tessaro's windows by resource id: the splash picture (317,
// 400 by 228), the maker's logo of the LCD preview and the About box (311), and
// the cross (308) and tick (309) beside the security-mode password fields (16 by 16).
// They are drawn here rather than shipped as files, so they scale with nothing
// and need no image reader.
#pragma once

#include <QImage>

namespace tessaro {

inline constexpr int IDB_CROSS = 308;
inline constexpr int IDB_TICK = 309;
inline constexpr int IDB_LOGO = 311;
inline constexpr int IDB_SPLASH = 317;

// The picture, or a null image for an id that names none.
QImage LoadBitmapResource(int id);

} // namespace tessaro
