#pragma once

// Bus names that the core services emit. The application shell registers these
// signals; it takes the names from here so that each is written once.
namespace core_signals {
inline constexpr char16_t sig_search_results[] = u"sig_search_results";
inline constexpr char16_t sig_addto_results[] = u"sig_addto_results";
inline constexpr char16_t sig_clear_results[] = u"sig_clear_results";
// One payload: the theme name under which the appearance is announced.
inline constexpr char16_t sig_appearance[] = u"sig_appearance";
} // namespace core_signals
