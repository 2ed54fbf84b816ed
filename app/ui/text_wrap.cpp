#include "app/ui/text_wrap.hpp"

namespace orv::app {

void wrap_text_lines(const Painter& painter, FontSpec font, std::string_view text, float width,
                     std::vector<std::string>& out) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t nl = text.find('\n', start);
        const std::string_view para =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (width <= 0.0f) {
            out.emplace_back(para);
        } else {
            std::string line;
            std::size_t i = 0;
            while (i <= para.size()) {
                const std::size_t sp = para.find(' ', i);
                const std::string_view word =
                    para.substr(i, sp == std::string_view::npos ? std::string_view::npos : sp - i);
                const std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
                if (!line.empty() && painter.text_size(font, candidate).x > width) {
                    out.push_back(std::move(line));
                    line = std::string(word);
                } else {
                    line = candidate;
                }
                if (sp == std::string_view::npos) break;
                i = sp + 1;
            }
            out.push_back(std::move(line));
        }
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
}

}  // namespace orv::app
