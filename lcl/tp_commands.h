#pragma once
// The printer's command frames and the fixed lengths of their replies. Replies carry no length
// field, so the reader must know each length in advance. The commands of fixed length are
// arrays: an exchange builds them on the stack.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quor::lcl::commands {

template <std::size_t Length>
using Frame = std::array<std::uint8_t, Length>;

constexpr std::uint8_t Esc = 0x1B;

// The host's status request asks with 0; the readiness checks ask with 1.
constexpr std::uint8_t HostStatusArgument = 0;
constexpr std::uint8_t ReadinessStatusArgument = 1;

constexpr std::uint64_t StatusReplyLength = 32;
constexpr std::uint64_t NetworkConfigurationReplyLength = 67;
constexpr std::uint64_t NetworkConfigurationReplyPrefix = 6;
constexpr std::uint64_t NetworkConfigurationLength = 61;
constexpr std::uint64_t NfcTagReplyLength = 64;
constexpr std::uint64_t FirmwareVersionReplyLength = 48;
constexpr std::uint64_t PbbConfigurationReplyLength = 40;
constexpr std::uint64_t PbbConfigurationReplyPrefix = 6;

// 1B 41 nn
constexpr Frame<3> StatusRequest(std::uint8_t argument) { return {Esc, 0x41, argument}; }
Frame<2> EndOfExchange();            // 1B 51
Frame<6> ReadNetworkConfiguration(); // 1B 57 04 00 00 70
// 1B 57 41 01 00 70 followed by the record, unchanged.
std::vector<std::uint8_t> WriteNetworkConfiguration(const std::vector<std::uint8_t>& record);
Frame<2> ReadNfcTag();                           // 1B 55
Frame<2> ReadFirmwareVersion();                  // 1B 56
Frame<6> ReadPbbConfiguration();                 // 1B 57 04 00 01 70
Frame<3> SetPrintDensity(std::uint16_t density); // 1B 43 <low byte>

} // namespace quor::lcl::commands
