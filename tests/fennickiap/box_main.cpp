// The screenshot program's private folders and offscreen platform.
#include "../support/fennick_images.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
const auto* const kEnvironment = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return ::testing::AddGlobalTestEnvironment(new fennicktest::PrivateFolders);
}();
} // namespace
