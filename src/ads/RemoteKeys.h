#pragma once
// Remote configuration keys the game reads, at the moment it needs them, through
// AdsManagerRefined::getRemoteValueBool / getRemoteValueFloat. A key with neither a fetched value
// nor a default reads as false or 0.
namespace remotekeys {
inline constexpr const char* is_show_banner = "is_show_banner";                       // flag
inline constexpr const char* is_Show_Banner_Background = "is_Show_Banner_Background"; // flag
inline constexpr const char* is_show_int_exit = "is_show_int_exit";                   // flag
inline constexpr const char* is_show_int_middle_scene = "is_show_int_middle_scene";   // flag
inline constexpr const char* interstitial_show_time = "interstitial_show_time";       // seconds
inline constexpr const char* popup_cross_time = "popup_cross_time";                   // seconds
} // namespace remotekeys
