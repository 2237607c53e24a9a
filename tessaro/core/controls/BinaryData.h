// The clipboard type that carries raw programming bytes between hex editors.
#pragma once

namespace tessaro {

// One custom type for "BinaryData": copy, cut and paste of the hex editor use it,
// and nothing else names the format. Written the way Qt names a registered
// clipboard format, so the same type also reaches other programs that registered it.
inline constexpr char kBinaryDataMimeType[] = "application/x-qt-windows-mime;value=\"BinaryData\"";

} // namespace tessaro
