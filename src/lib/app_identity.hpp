#pragma once
// Build-time identity of the app and its one window.

namespace quorvel::lib {

inline constexpr const char* kProductName = "Quorvel Desktop Tracker";
inline constexpr const char* kMainWindowLabel = "main";
inline constexpr int kMainWindowWidth = 420;
inline constexpr int kMainWindowHeight = 760;
inline constexpr int kMainWindowMinWidth = 380;
inline constexpr int kMainWindowMinHeight = 640;

inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 3;
inline constexpr int kVersionMicro = 0;

}  // namespace quorvel::lib
