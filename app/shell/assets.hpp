// The web user interface embedded in the binary: each file of the built interface (ui/dist) with
// its URL path and MIME type, generated at build time by tools/embed_assets.cpp. Both hosts, the
// window and the browser host, serve the same table under the same content security policy.
#pragma once

#include <span>
#include <string_view>

namespace karvelo {

struct EmbeddedAsset {
    std::string_view path;       // URL path, "/index.html", "/assets/index-1a2b.js"
    std::string_view mime_type;  // "text/html; charset=utf-8"
    std::string_view bytes;
};

using AssetTable = std::span<const EmbeddedAsset>;

// The interface this binary was built with.
AssetTable embedded_assets();

// The asset for a request path: "/" is the start page; the query and fragment are ignored. Paths
// that name no embedded file have no asset: the interface navigates inside its own state and has
// no client-side routes, so there is nothing else to fall back to.
const EmbeddedAsset* find_asset(AssetTable table, std::string_view path);

// The security policy both hosts send with every asset. The page talks to the core through the
// window's script-message bridge, which is no network request, or through the browser host's own
// /invoke route: its own origin is the only connection it needs.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data:; connect-src 'self'";

}  // namespace karvelo
