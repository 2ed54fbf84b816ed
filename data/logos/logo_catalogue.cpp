/*
 * Loads the set of brand-mark slugs, preferring the list saved in the logo folder to the network.
 * Without a saved list it asks the package listing, turns the file names in the answer into slugs,
 * saves them one per line and returns them. No failure is reported: the caller sees an empty set,
 * which LogoCatalogue then keeps for the rest of the process.
 */
#include "data/logos/logo_catalogue.hpp"

#include "base/regular_file.hpp"
#include "data/http.hpp"
#include "data/logos/logo_cache.hpp"

#include "data/json.hpp"

#include <algorithm>

namespace orv::data {
namespace {

constexpr std::size_t kMaxListingBytes = 8u << 20;

}  // namespace

std::vector<std::string> catalogue_slugs_from_listing(std::string_view json) {
    std::vector<std::string> slugs;
    const nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return slugs;
    const auto files = doc.find("files");
    if (files == doc.end() || !files->is_array()) return slugs;
    for (const auto& entry : *files) {
        if (!entry.is_object()) continue;
        const auto name = entry.find("name");
        if (name == entry.end() || !name->is_string()) continue;
        const std::string& n = name->get_ref<const std::string&>();
        // 9 is the length of "/dist/" plus ".js", so the subtraction below cannot wrap:
        // "/dist/google.js" has 15 characters, and 6 of them from offset 6 give "google".
        if (n.size() < 9 || !n.starts_with("/dist/") || !n.ends_with(".js")) continue;
        std::string slug = n.substr(6, n.size() - 9);
        if (slug != "index") slugs.push_back(std::move(slug));
    }
    return slugs;
}

SlugSet fetch_logo_catalogue(const std::filesystem::path& folder, const HttpAgent& agent,
                             std::string_view listing_base) {
    const std::filesystem::path file = folder / kCatalogueFile;
    // An empty file counts as no list and falls through to the listing.
    if (auto text = base::read_own_file(logo_folder_root(folder), file, kMaxListingBytes); text && !text->empty()) {
        SlugSet set;
        std::size_t start = 0;
        // The last line ends at size(), which moves start to size() + 1 and stops the loop, with
        // or without a final newline.
        while (start <= text->size()) {
            std::size_t end = text->find('\n', start);
            if (end == std::string::npos) end = text->size();
            std::string_view line(text->data() + start, end - start);
            if (line.ends_with('\r')) line.remove_suffix(1);
            if (!line.empty()) set.emplace(line);
            start = end + 1;
        }
        return set;
    }
    HttpRequest request;
    request.url = std::string(listing_base) + "/v1/package/npm/" + std::string(kBrandPackage) + "/flat";
    const auto reply = http_perform(agent, request);
    if (!reply || reply->status != 200 || reply->body.size() > kMaxListingBytes) return {};
    std::vector<std::string> slugs = catalogue_slugs_from_listing(reply->body);
    // Nothing is saved for an answer without slugs, so the next run asks again.
    if (slugs.empty()) return {};
    std::sort(slugs.begin(), slugs.end());
    std::string joined;
    for (const std::string& s : slugs) {
        if (!joined.empty()) joined.push_back('\n');
        joined += s;
    }
    // Written whole; a failed write only means the next start asks again.
    (void)base::write_own_file(logo_folder_root(folder), file, joined);
    return SlugSet(slugs.begin(), slugs.end());
}

}  // namespace orv::data
