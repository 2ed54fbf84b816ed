// The brand-mark slug catalogue: every slug the pinned brand-mark package
// holds, loaded once per process from "thesvg-slugs.txt" in the logo folder
// or else from the package listing (and then written there).
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace orv::data {

class HttpAgent;

using SlugSet = std::unordered_set<std::string>;

// Loaded at most once; concurrent first callers wait for the one load.
class LogoCatalogue {
public:
    const SlugSet& get(const std::function<SlugSet()>& load) {
        std::call_once(once_, [&] { slugs_ = load(); });
        return slugs_;
    }

private:
    std::once_flag once_;
    SlugSet slugs_;
};

inline constexpr std::string_view kCatalogueFile = "thesvg-slugs.txt";
inline constexpr std::string_view kBrandPackage = "@thesvg/icons@3.3.14";

// The slugs of a package listing answer ("files": [{"name": "/dist/<slug>.js"}]),
// "index" left out, in the order given; none when it is not such a document.
std::vector<std::string> catalogue_slugs_from_listing(std::string_view json);
// The loader: the file when it has content, else the listing at `listing_base`
// (written to the file when it gave slugs). Every failure gives the empty set.
SlugSet fetch_logo_catalogue(const std::filesystem::path& folder, const HttpAgent& agent,
                             std::string_view listing_base);

}  // namespace orv::data
