// The text of a drawn record: an immutable text that copies of the record
// share, so the chart's copy of a drawing and the forming bar's copy of a
// script hold one text between them, however long it is.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace orv::series {

class SharedText {
public:
    SharedText() = default;
    // Implicit both ways: it stands where a std::string stood.
    SharedText(std::string text)
        : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
    SharedText(const char* text) : SharedText(std::string(text)) {}
    // A text that another owner keeps alive: the pointer's owner decides when it is freed.
    explicit SharedText(std::shared_ptr<const std::string> text) : text_(std::move(text)) {}

    const std::string& str() const { return text_ ? *text_ : empty_text(); }
    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }
    bool empty() const { return str().empty(); }
    std::size_t size() const { return str().size(); }
    const char* data() const { return str().data(); }
    const char* c_str() const { return str().c_str(); }

    friend bool operator==(const SharedText& a, const SharedText& b) { return a.str() == b.str(); }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }

private:
    static const std::string& empty_text() {
        static const std::string none;
        return none;
    }
    std::shared_ptr<const std::string> text_;
};

}  // namespace orv::series
