#pragma once

// The program's version text and build number; the constants join them into
// "2.0.0-beta build 1099".
namespace fb_version {
inline constexpr const char *version = "2.0.0-beta";
inline constexpr int build = 1099;
} // namespace fb_version
