// Starting the two halves of a device transfer and taking in, once a frame,
// what their threads report. Nothing here waits for a thread.
#pragma once

#include "app/transfer/transfer_state.hpp"
#include "core/export/sections.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orv::app {

// Six decimal digits, leading zeros kept, drawn without bias from the system's
// random source.
std::string make_pairing_code();
// This computer's name as the other device sees it: the host name up to its
// first dot, trimmed; "Other device" when that leaves nothing.
std::string transfer_device_name(std::string_view host_name);
std::string this_device_name();

// What a worker thread runs to write the export that will be sent; returns
// what it left out, or the failure's text.
using ExportForSend = std::function<std::expected<PreparedExport, std::string>(const std::filesystem::path& target)>;

// Begins a send: the export on its own thread, then the send loop once it is
// written. `code` empty makes a new one.
SendSession begin_send_session(ExportForSend work, const std::filesystem::path& data_dir, std::string code = {});

// Takes the export result and the send loop's events; starts the loop when the
// export is ready.
void step_send_session(SendSession& s, const std::filesystem::path& data_dir, const std::string& device_name,
                       std::uint16_t port);
// Ends a send: stops the loop and deletes the outgoing file.
void end_send_session(SendSession& s, const std::filesystem::path& data_dir);

void start_receive_session(ReceiveState& r, const std::filesystem::path& data_dir, const std::string& device_name,
                           std::uint16_t port);
void stop_receive_session(ReceiveState& r);

struct ReceivedExport {
    std::filesystem::path path;
    std::string peer;
};
// Takes the receive session's events; the received file when it has arrived.
std::optional<ReceivedExport> step_receive_session(ReceiveState& r);

// Applies one send-loop event; exposed so the rules can be checked without threads.
void apply_send_event(SendSession& s, data::transfer::SendEvent e, const std::filesystem::path& data_dir);
std::optional<ReceivedExport> apply_receive_event(ReceiveState& r, data::transfer::ReceiveEvent e);

}  // namespace orv::app
