// The agent chat store: its document round trip, what reading keeps and
// mends, a store that does not read, and the writer thread's retries.
#include "app/agent/chat_store.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace orv::app {
namespace {

using namespace orv::agent;
using nlohmann::json;

ChatStoreDoc sample_store() {
    ChatStoreDoc doc;
    Chat c;
    c.id = 3;
    c.agent = AgentKind::Codex;
    c.title = "Trend check";
    c.session = "s-1";
    c.created = 1'700'000'000'000;
    c.updated = 1'700'000'100'000;
    c.mode = ChatMode::Manual;
    c.model = "gpt-5";
    c.model_name = "GPT-5";
    c.usage = {10, 20, 30, 40};
    c.cost = 0.25;
    c.context = 1234;
    c.account = "/home/u/.codex";
    c.folder = "/home/u/scripts";
    c.items = {item::User{"hello"},
               item::Attached{{"/tmp/a.png"}},
               item::Assistant{"```pine\nplot(close)\n```"},
               item::Tool{"t1", "Bash", "Ran ls", std::string("a\nb"), false},
               item::Ask{"r1", "Bash", "Run ls", "ls", json{{"command", "ls"}}, json::array({{{"type", "addRules"}}}), AskState::Allowed},
               item::Note{"stopped", true}};
    doc.book.chats.push_back(c);
    doc.book.active = 3;
    doc.book.limits = {{"5h", 0.5, 1'700'000'000}};
    doc.book.codex_models = {{"gpt-5", "GPT-5"}};
    doc.book.default_model[AgentKind::Claude] = "claude-sonnet";
    doc.choices.mode = ChatMode::Auto;
    doc.choices.mode_picked = true;
    doc.choices.agent = AgentKind::Codex;
    doc.choices.codex_model = "gpt-5";
    doc.choices.last[AgentKind::Codex] = 3;
    return doc;
}

TEST(ChatStore, ADocumentReadsBackAsItWasWritten) {
    const std::string text = chat_store_text(sample_store());
    auto back = read_chat_store_text(text);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(chat_store_text(*back), text);
    EXPECT_EQ(back->choices, sample_store().choices);
    const Chat& c = back->book.chats.at(0);
    EXPECT_EQ(c.title, "Trend check");
    EXPECT_EQ(c.folder, std::filesystem::path("/home/u/scripts"));
    EXPECT_EQ(std::get<item::Ask>(c.items[4]).suggestions, json::array({{{"type", "addRules"}}}));
    // The writer's key order is fixed.
    EXPECT_TRUE(text.starts_with("{\"chats\":[{\"id\":3,\"agent\":\"Codex\",\"title\":")) << text.substr(0, 80);
}

TEST(ChatStore, AQuestionStillWaitingComesBackExpired) {
    auto doc = sample_store();
    std::get<item::Ask>(doc.book.chats[0].items[4]).state = AskState::Waiting;
    auto back = read_chat_store_text(chat_store_text(doc));
    ASSERT_TRUE(back);
    EXPECT_EQ(std::get<item::Ask>(back->book.chats[0].items[4]).state, AskState::Expired);
}

// The panel asks first until the user picks a mode, and every chat keeps its own.
TEST(ChatStore, PermissionModesDefaultToAskingAndEachChatKeepsItsOwn) {
    struct Case {
        const char* store_mode;   // nullptr: no "mode" key
        const char* mode_picked;  // nullptr: no key
        const char* chat_mode;    // nullptr: no key in the chat
        ChatMode panel, chat;
    };
    const Case cases[] = {
        {"Auto", nullptr, "Manual", ChatMode::Manual, ChatMode::Manual},
        {"Auto", "false", "Auto", ChatMode::Manual, ChatMode::Auto},
        {"Auto", "true", "Manual", ChatMode::Auto, ChatMode::Manual},
        {"Manual", "true", "Auto", ChatMode::Manual, ChatMode::Auto},
        {nullptr, nullptr, nullptr, ChatMode::Manual, ChatMode::Manual},
    };
    for (const auto& k : cases) {
        json chat = {{"id", 1}, {"title", "t"}, {"created", 1}, {"updated", 2}, {"model", ""}, {"items", json::array()},
                     {"usage", {{"input", 0}, {"output", 0}, {"cache_read", 0}, {"cache_write", 0}}}, {"cost", 0}, {"context", 0}};
        if (k.chat_mode) chat["mode"] = k.chat_mode;
        json doc = {{"chats", json::array({chat})}, {"model", ""}};
        if (k.store_mode) doc["mode"] = k.store_mode;
        if (k.mode_picked) doc["mode_picked"] = std::string_view(k.mode_picked) == "true";
        auto back = read_chat_store_text(doc.dump());
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_EQ(back->choices.mode, k.panel) << doc.dump();
        EXPECT_EQ(back->book.chats[0].mode, k.chat) << doc.dump();
    }
    EXPECT_EQ(ChatChoices{}.mode, ChatMode::Manual);
    EXPECT_EQ(Chat{}.mode, ChatMode::Manual);
}

TEST(ChatStore, ADocumentThatDoesNotFitIsRefusedWhole) {
    const std::string bad[] = {
        "[]", "{}", "{\"chats\":5}", "{\"chats\":[{\"id\":-1}]}", "{\"chats\":[],\"agent\":\"Gemini\"}",
        "{\"chats\":[{\"id\":1,\"title\":\"t\",\"created\":1,\"updated\":1,\"model\":\"\",\"items\":[{\"Bogus\":1}],"
        "\"usage\":{\"input\":0,\"output\":0,\"cache_read\":0,\"cache_write\":0},\"cost\":0,\"context\":0}]}",
        "{\"chats\":[]} trailing", std::string(100000, '['),
    };
    for (const auto& text : bad) EXPECT_FALSE(read_chat_store_text(text)) << text.substr(0, 60);
    auto extra = read_chat_store_text("{\"chats\":[],\"future\":{\"x\":1}}");
    ASSERT_TRUE(extra);
    EXPECT_EQ(chat_store_text(*extra).find("future"), std::string::npos);
}

TEST(ChatStore, AStoreThatDoesNotReadIsKeptAsideAndTheUserIsTold) {
    test::TempDir dir;
    const auto file = chat_store_file(dir.path());
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "{\"chats\": [ broken";
    auto first = load_chat_store(file);
    ASSERT_TRUE(first.notice);
    EXPECT_NE(first.notice->find("chats.json.bad"), std::string::npos) << *first.notice;
    EXPECT_TRUE(first.doc.book.chats.empty());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(test::read_all(file.parent_path() / "chats.json.bad"), "{\"chats\": [ broken");
    // A second bad store does not replace the first one kept.
    std::ofstream(file) << "also broken";
    auto second = load_chat_store(file);
    ASSERT_TRUE(second.notice);
    EXPECT_EQ(test::read_all(file.parent_path() / "chats.json.bad-2"), "also broken");
    EXPECT_EQ(test::read_all(file.parent_path() / "chats.json.bad"), "{\"chats\": [ broken");
    // A folder where the file belongs is moved aside too.
    std::filesystem::create_directories(file);
    EXPECT_TRUE(load_chat_store(file).notice);
    EXPECT_FALSE(std::filesystem::exists(file));
    // Nothing there, or an empty file: a fresh start without a word.
    EXPECT_FALSE(load_chat_store(file).notice);
    std::ofstream(file) << "  \n";
    EXPECT_FALSE(load_chat_store(file).notice);
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(ChatStore, TheWriterSavesOffTheCallerAndRetriesAFailedSave) {
    test::TempDir dir;
    const auto file = chat_store_file(dir.path());
    // A folder where the temporary file belongs: every write fails.
    std::filesystem::create_directories(dir / "claude" / "chats.json.tmp");
    ChatStoreFiles files(file);
    ASSERT_TRUE(test::wait_until([&] { return files.take_loaded().has_value(); }));
    files.save(sample_store());
    ASSERT_TRUE(test::wait_until([&] { return files.take_failure(); }));
    std::filesystem::remove(dir / "claude" / "chats.json.tmp");
    // No newer save is needed: the writer tries the same document again.
    ASSERT_TRUE(test::wait_until([&] { return std::filesystem::exists(file); }));
    ASSERT_TRUE(files.flush(std::chrono::seconds(60)));
    auto back = load_chat_store(file);
    EXPECT_FALSE(back.notice);
    EXPECT_EQ(back.doc.book.chats.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(file.parent_path() / "chats.json.tmp"));
}

}  // namespace
}  // namespace orv::app
