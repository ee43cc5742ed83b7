#pragma once
// Everything a simulated printer knows about itself. The records are kept as the raw bytes the
// printer sends, so a test states exactly what goes over the wire and nothing decodes them here.
#include "sim/faults.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>

namespace tp7xx::sim {

using StatusRecord = std::array<std::uint8_t, 32>;
using NetworkConfiguration = std::array<std::uint8_t, 61>;
using FirmwareVersionRecord = std::array<std::uint8_t, 48>;
using PbbBlock = std::array<std::uint8_t, 34>;
using NfcTag = std::array<std::uint8_t, 64>;

// Status record byte 0, bits 0-2.
enum class PrintState : std::uint8_t { Idle = 0, Printing = 1, Error = 2, Cancel = 3, Busy = 4 };

struct PrinterState {
    // The record answered to 1B 41 nn when no queued record is waiting.
    StatusRecord status{};
    // Records for successive status requests ("printing, then idle"): each request takes the
    // front one; the last one stays and becomes `status`.
    std::deque<StatusRecord> statusQueue;

    NetworkConfiguration networkConfiguration{};
    // A written record takes effect only this long after the write; read-backs before that give
    // the record that was in force.
    std::uint32_t configurationDelayMs = 0;

    FirmwareVersionRecord firmwareVersion{};
    PbbBlock pbbBlock{};
    NfcTag nfcTag{};
    std::uint8_t density = 0;

    Faults faults;

    // An idle printer with media and battery in order, a firmware text, a tag, a PBB with a MAC
    // and a network configuration: what a demo or a test expects from a healthy printer.
    static PrinterState Default();

    void SetPrintState(PrintState state);
    PrintState GetPrintState() const;
    // Status byte 10, bits 0-3 (0-10).
    void SetMedia(std::uint8_t code);
    // Status byte 30, bits 0-2.
    void SetBattery(std::uint8_t code);
    // Firmware version bytes 0-15, NUL-padded (cut at 16 bytes).
    void SetFirmwareText(const std::string& text);
    // NFC tag bytes 8-18, NUL-padded (cut at 11 bytes).
    void SetTagText(const std::string& text);
    // Queues records that each take the status with this print state, for successive requests.
    void QueuePrintStates(std::initializer_list<PrintState> states);
};

} // namespace tp7xx::sim
