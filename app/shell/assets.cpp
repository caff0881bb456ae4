/*
 * Looks up an embedded asset by request path with a linear scan of the table.
 */
#include "app/shell/assets.hpp"

#include <algorithm>

namespace karvelo {

const EmbeddedAsset* find_asset(AssetTable table, std::string_view path) {
    // Cuts at the first '?' or '#', so "/app.js?v=2" matches "/app.js".
    path = path.substr(0, path.find_first_of("?#"));
    if (path.empty() || path == "/") path = "/index.html";
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&](const EmbeddedAsset& asset) { return asset.path == path; });
    // Null when nothing matches; with duplicate paths the first entry wins.
    return found == table.end() ? nullptr : &*found;
}

}  // namespace karvelo
