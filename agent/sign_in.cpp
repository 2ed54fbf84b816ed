#include "agent/sign_in.hpp"

#include "base/text.hpp"
#include "base/thread.hpp"

namespace orv::agent {

std::vector<std::string> sign_in_args(AgentKind kind) {
    if (kind == AgentKind::Claude) return {"auth", "login"};
    return {"login"};
}

std::optional<std::string> find_sign_in_link(std::string_view line) {
    const auto start = line.find("https://");
    if (start == std::string_view::npos) return std::nullopt;
    std::size_t pos = start;
    while (pos < line.size()) {
        std::size_t next = pos;
        if (base::is_white_space(base::next_code_point(line, next))) break;
        pos = next;
    }
    return std::string(line.substr(start, pos - start));
}

namespace {

void login_reader(platform::UniqueFd pipe, base::Sender<std::string> lines, Repaint repaint) {
    platform::LineReader reader(pipe.get(), 64u << 10);
    std::string line;
    while (reader.next(line).status == platform::LineReader::Status::Line) {
        lines.send(line);
        if (repaint) repaint();
    }
}

}  // namespace

std::expected<LoginSession, std::string> start_sign_in(AgentKind kind, const std::filesystem::path& program,
                                                       const std::string& config_dir, Repaint repaint) {
    auto cmd = agent_cli_command(kind, program, config_dir);
    cmd.args = sign_in_args(kind);
    cmd.in = cmd.out = cmd.err = platform::StreamSetting::Pipe;
    auto child = platform::ChildProcess::start(cmd);
    if (!child) return std::unexpected(child.error());
    // Named, not a structured binding: the readers' lambdas capture the sender.
    auto lines = base::make_channel<std::string>();
    auto& tx = lines.first;
    auto& rx = lines.second;
    base::NamedThread("agent-login", [pipe = child->take_stdout(), tx, repaint]() mutable {
        login_reader(std::move(pipe), std::move(tx), std::move(repaint));
    }).detach();
    base::NamedThread("agent-login", [pipe = child->take_stderr(), tx = std::move(tx), repaint]() mutable {
        login_reader(std::move(pipe), std::move(tx), std::move(repaint));
    }).detach();
    auto input = std::make_shared<LineWriter>(child->take_stdin(), "agent-login-in");
    return LoginSession{std::move(*child), std::move(input), std::move(rx), {}, std::nullopt, false};
}

bool poll_sign_in(LoginSession& session) {
    while (auto line = session.lines.try_recv())
        if (!session.link) session.link = find_sign_in_link(*line);
    return session.child.try_wait().has_value();
}

bool submit_login_code(LoginSession& session) {
    const std::string code(base::trim(session.code));
    if (code.empty() || session.code_sent) return false;
    if (session.child.try_wait() || !session.input->send(code + "\n")) return false;
    session.code_sent = true;
    return true;
}

}  // namespace orv::agent
