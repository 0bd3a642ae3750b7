#pragma once

namespace zeb {

// The request header that carries the local server's per-launch token. The program's web process
// extension adds it only to requests for the server's own address and port, so unlike a cookie
// it never reaches another port of localhost.
inline constexpr const char* localSessionHeader = "X-Zeb-Session";
// The same name as the server's header map keys it.
inline constexpr const char* localSessionHeaderKey = "x-zeb-session";

} // namespace zeb
