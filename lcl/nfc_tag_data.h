#pragma once
// What the NFC tag of the loaded label roll says about the consumable, as display texts and the
// tag's counter.
#include <cstdint>
#include <string>
#include <vector>

namespace quor::lcl {

class NfcTagData {
public:
    static constexpr std::size_t TagLength = 64;

    // Every text "Unknown", counter 0.
    NfcTagData() = default;
    // Decodes a 64-byte tag; any other length keeps the initial values. A code without a name
    // gives "Undefined"; this never fails.
    explicit NfcTagData(const std::vector<std::uint8_t>& tag);

    std::wstring TagText = L"Unknown";
    std::wstring Brand = L"Unknown";
    std::wstring MediaType = L"Unknown";
    std::wstring MediaForm = L"Unknown";
    std::wstring LabelColor = L"Unknown";
    std::wstring PrintColor = L"Unknown";
    std::wstring CounterMode = L"Unknown";
    std::uint32_t Counter = 0;
};

} // namespace quor::lcl
