// alertcondition() on a bar: a firing is queued with its bar and moment, and
// its message is rendered only once it is known to be kept (run.cpp), so a
// long message template costs nothing on the many bars whose firings a later
// one pushes out.
#include "pine/exec/forms.hpp"

#include <algorithm>
#include <chrono>

#include "series/display_text.hpp"

namespace orv::pine::detail {

Flow exec_alert_condition(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    Value c;
    if (Flow f = ev(rt, *s.value, frame, outer, c); f != Flow::Normal) return f;
    out = Value::na();
    if (!truth(c) || s.number >= rt.program->alerts.size()) return Flow::Normal;
    const AlertDecl& a = rt.program->alerts[s.number];
    ScriptAlertEvent fired;
    fired.title = a.title;
    fired.frequency = "once_per_bar";
    fired.bar_index = std::uint64_t(rt.ctx.bar_index);
    PineBar bar{0, NAN, NAN, NAN, NAN, NAN};
    if (rt.ctx.bar_len() > 0) bar = rt.ctx.bar_back(0);
    fired.bar_time = rt.ctx.bar_len() > 0 ? bar.time : 0;
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Counted at what the rendered message may take: the template (cut when
    // compiled) with room for the placeholders' values, never past what is kept of it.
    const std::size_t most = series::kDisplayTextChars * 4 + series::kDisplayTextEllipsis.size();
    fired.pending = PendingAlertMessage{s.number, bar, now, std::uint32_t(std::min(a.message.size() * 2 + 256, most))};
    if (!queue_alert(rt.ctx, std::move(fired))) return rt.fail(memory_refused_text(rt.ctx));
    return Flow::Normal;
}

}  // namespace orv::pine::detail
