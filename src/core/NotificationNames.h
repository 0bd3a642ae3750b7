/*
 * Names of notifications posted and observed through NotificationCenter, which matches names by
 * exact string comparison. Two equal values here would deliver each notification to the other's
 * observers as well.
 */
#pragma once

namespace zeb::notification_names {

inline constexpr const char* webViewDidCompleteInitialization = "ZEQWebViewDidCompleteInitialization";
inline constexpr const char* connectionTypeDidChange = "ZEConnectionTypeDidChange";
inline constexpr const char* menuUpdateClicked = "ZEMenuUpdateClicked";
inline constexpr const char* print = "ZEPrintNotification";
inline constexpr const char* incrementalUpdateManagerDidChange =
    "ZEIncrementalUpdateManagerDidChangeNotification";
inline constexpr const char* imageLibraryRootItemsDidChange = "ZEImageLibraryRootItemsDidChange";
// Posted by the network reachability monitor on every change.
inline constexpr const char* reachabilityDidChange = "ZEReachabilityDidChangeNotification";
inline constexpr const char* cookieConsent = "C0002";

} // namespace zeb::notification_names
