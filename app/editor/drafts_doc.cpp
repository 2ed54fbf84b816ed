#include "app/editor/drafts_doc.hpp"

#include "base/json_read.hpp"

namespace orv::app {
namespace {

using namespace base::json;

constexpr Field<EditorDraft> draft_fields[] = {
    field<&EditorDraft::path>("path"),
    field<&EditorDraft::text>("text"),
};
constexpr Record<EditorDraft> draft_record{"struct EditorDraft", draft_fields};

}  // namespace

std::string editor_drafts_to_json(std::span<const EditorDraft> drafts) {
    std::string out;
    Writer w(out);
    w.begin_array();
    for (const EditorDraft& d : drafts) write_record(w, d, draft_record);
    w.end_array();
    return out;
}

base::Result<std::vector<EditorDraft>> read_editor_drafts_json(std::string_view text) {
    Reader r(text);
    std::vector<EditorDraft> drafts;
    const bool ok = read_array(r, [&](Reader& rr) {
        drafts.emplace_back();
        return read_record(rr, drafts.back(), draft_record);
    });
    if (ok && r.finish()) return drafts;
    return base::fail(r.error().text());
}

}  // namespace orv::app
