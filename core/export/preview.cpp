/*
 * Reads an archive whole through `read_import_archive` and sorts what it finds into an
 * `ImportPreview`, writing nothing to disk. Each section is first cut down to the records this
 * computer can read, and that text then decides between a problem, a warning or neither. Only the
 * alerts section is opened further, for its delivery targets and webhook hosts. Scripts and item
 * counts are filled in afterwards, because the counts depend on the problems found before. An
 * archive that fails to read gives an error and no preview, while a bad section is only recorded.
 */
#include "core/export/preview.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/text.hpp"
#include "base/url.hpp"

#include "core/export/merge.hpp"
#include "core/export/pending.hpp"
#include "core/settings.hpp"

namespace orv::core {

StorageResult<ImportPreview> preview_import(const std::filesystem::path& archive, SectionLoaderCheck loader,
                                            const ArchiveLimits& limits) {
    auto read = read_import_archive(archive, limits);
    if (!read) return std::unexpected(read.error());
    ImportPreview p;
    p.manifest = read->manifest;
    for (const auto& [section, whole] : read->sections) {
        // A record this computer can't read is left out of the import, and said here.
        const ReadableRecords records = readable_records(section, whole, loader);
        const std::string& text = records.text;
        // A section with a problem gets no warning, and refused alerts add no delivery targets or
        // hosts.
        if (auto problem = section_problem_error(section, text, loader)) {
            p.problems.emplace(section, problem->text());
            continue;
        }
        if (!records.left_out.empty())
            p.warnings.emplace(
                section,
                fmt::format("This computer can't read {} in that file, so {} left out and the rest "
                            "comes in: {}.",
                            records.left_out.size() == 1 ? "one record" : "some records",
                            records.left_out.size() == 1 ? "it is" : "they are", fmt::join(records.left_out, "; ")));
        // `emplace` keeps an entry already there, so a section with records left out keeps that
        // message and this one is dropped.
        if (auto why = section_warning(section, text, loader))
            p.warnings.emplace(section,
                               fmt::format("This computer can't read the {} in that file ({}). Imported, they are "
                                           "kept aside and the defaults are used.",
                                           base::to_lower(section_label(section)), *why));
        if (section != Section::Alerts) continue;
        // Dereferenced below without a check, so this relies on the problem check above to have
        // stopped alerts that don't parse.
        auto alerts = deserialize_alerts_section(text);
        for (std::string_view key : telegram_delivery_keys)
            if (auto it = alerts->settings.find(std::string(key)); it != alerts->settings.end())
                p.delivery.emplace_back(*it);
        for (std::string_view key : email_delivery_keys)
            if (auto it = alerts->settings.find(std::string(key)); it != alerts->settings.end())
                p.delivery.emplace_back(*it);
        // A row that isn't valid JSON or has no webhook text is passed over and doesn't fail the
        // preview.
        for (const std::string& a : alerts->rows) {
            auto v = base::json::parse_value(a);
            if (!v) continue;
            const base::json::Value hook = json_field_or_null(*v, "webhook");
            if (!hook.is_string()) continue;
            std::string host = base::url_host_port(hook.as_string());
            if (!host.empty() &&
                std::find(p.webhook_hosts.begin(), p.webhook_hosts.end(), host) == p.webhook_hosts.end())
                p.webhook_hosts.push_back(std::move(host));
        }
    }
    for (const ImportedScript& s : read->scripts) {
        p.scripts.push_back(s.name);
        // An unsavable script stays in `scripts` too, so the two lists overlap.
        if (!script_name_savable(s.name)) p.unsavable_scripts.push_back(s.name);
        if (s.name.ends_with(".py")) ++p.python;
    }
    // What the archive holds, not what its manifest claims; a section that
    // does not read is listed with its problem.
    for (Section s : all_sections) {
        const auto it = read->sections.find(s);
        if (it == read->sections.end()) continue;
        // A section with a problem is listed with 0, but a readable one with 0 items is not
        // listed.
        if (p.problems.contains(s)) p.counts.emplace_back(s, 0);
        else if (const std::uint64_t n = section_item_count(s, it->second, read->scripts.size()); n > 0)
            p.counts.emplace_back(s, n);
    }
    return p;
}

}  // namespace orv::core
