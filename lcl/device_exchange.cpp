#include "lcl/device_exchange.h"

#include "common/exception.h"
#include "common/log_and_throw.h"
#include "lcl/tp_exception.h"

#include <string>

namespace quor::lcl {

void WriteFrame(common::ITpPrintDevice& printDevice, const std::vector<std::uint8_t>& frame,
                const wchar_t* source)
{
    const std::uint64_t written = printDevice.Write(frame);
    if (written == frame.size()) {
        return;
    }
    common::LogAndThrow(TPException(L"could not write " + std::to_wstring(frame.size()) +
                                        L" bytes; only " + std::to_wstring(written) +
                                        L" bytes were written",
                                    source));
}

void ReadReply(common::ITpPrintDevice& printDevice, std::vector<std::uint8_t>& buffer,
               std::uint64_t length, const wchar_t* source)
{
    buffer.clear();
    int emptyRounds = 0;
    while (buffer.size() < length) {
        const auto piece = printDevice.Read(length - buffer.size());
        if (!piece.empty()) {
            emptyRounds = 0;
            buffer.insert(buffer.end(), piece.begin(), piece.end());
            continue;
        }
        if (++emptyRounds == MaxEmptyReadRounds) {
            common::LogAndThrow(common::PrintDeviceReadException(
                L"no reply bytes in " + std::to_wstring(MaxEmptyReadRounds) + L" reads in a row; " +
                    std::to_wstring(buffer.size()) + L" of " + std::to_wstring(length) +
                    L" bytes arrived",
                source));
        }
    }
    // A transport may hand out more than it was asked for; the reply is the asked length only.
    buffer.resize(length);
}

} // namespace quor::lcl
