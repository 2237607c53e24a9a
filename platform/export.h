// Visibility of what crosses a library boundary; everything else is hidden.
#pragma once

// An export of a deliverable, bound by name (the analogue of a .def entry).
#define QUILLON_EXPORT extern "C" __attribute__((visibility("default")))

// The platform library's own C++ interface.
#define PLATFORM_API __attribute__((visibility("default")))
