// Per-widget memory of the interface layer: small records kept between frames
// under a widget id, one table per record type, so records of different types
// under the same id never collide. Records of widgets that stopped being drawn
// are dropped after a while, and such a widget starts afresh when it returns.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace orv::app {

using WidgetId = std::uint32_t;

class UiMemory {
public:
    // The record of type T under `id`, or nullptr; marks it as used.
    template <class T>
    T* find(WidgetId id) {
        auto& t = table<T>();
        auto it = t.entries.find(id);
        if (it == t.entries.end()) return nullptr;
        it->second.last_used = frame_;
        return &it->second.value;
    }

    template <class T>
    T& put(WidgetId id, T value) {
        auto& slot = table<T>().entries[id];
        slot.value = std::move(value);
        slot.last_used = frame_;
        return slot.value;
    }

    // Like `put`, for records that must outlive idle frames for the whole run
    // (recent colours, a menu field's text between openings).
    template <class T>
    T& put_kept(WidgetId id, T value) {
        auto& slot = table<T>().entries[id];
        slot.value = std::move(value);
        slot.last_used = frame_;
        slot.kept = true;
        return slot.value;
    }

    template <class T>
    void forget(WidgetId id) {
        table<T>().entries.erase(id);
    }

    // Ends a frame; records not used for `kKeepFrames` frames are dropped
    // unless they were put with `put_kept`.
    void end_frame();
    std::uint64_t frame() const { return frame_; }
    std::size_t size() const;

    static constexpr std::uint64_t kKeepFrames = 120;

private:
    struct TableBase {
        virtual ~TableBase() = default;
        virtual void sweep(std::uint64_t older_than) = 0;
        virtual std::size_t size() const = 0;
    };
    template <class T>
    struct Table final : TableBase {
        struct Slot {
            T value{};
            std::uint64_t last_used = 0;
            bool kept = false;  // never swept
        };
        std::unordered_map<WidgetId, Slot> entries;
        void sweep(std::uint64_t older_than) override {
            std::erase_if(entries, [&](const auto& kv) { return !kv.second.kept && kv.second.last_used < older_than; });
        }
        std::size_t size() const override { return entries.size(); }
    };

    template <class T>
    static std::size_t type_index() {
        static const std::size_t index = next_type_index();
        return index;
    }
    static std::size_t next_type_index();

    template <class T>
    Table<T>& table() {
        std::size_t i = type_index<T>();
        if (tables_.size() <= i) tables_.resize(i + 1);
        if (!tables_[i]) tables_[i] = std::make_unique<Table<T>>();
        return static_cast<Table<T>&>(*tables_[i]);
    }

    std::vector<std::unique_ptr<TableBase>> tables_;
    std::uint64_t frame_ = 0;
};

}  // namespace orv::app
