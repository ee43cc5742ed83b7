/*
 * Builds the wording of socket failures from error numbers and byte counts, and leaves raising
 * them to the callers. SocketErrorText() is what UnfinishedReplyText() falls back on, while
 * Progress() gives the closed-connection and no-more-bytes texts the same ending.
 */
#include "common/tcp_failure_text.h"

#include "common/descriptor_limit.h"
#include "common/socket_layer.h"
#include "common/win32_error.h"

namespace quor::common {
namespace {

std::wstring Progress(std::uint64_t done, std::uint64_t total)
{
    return L"after " + std::to_wstring(done) + L" of " + std::to_wstring(total) + L" bytes";
}

} // namespace

std::wstring SocketErrorText(int error)
{
    const std::wstring text = ErrorAsString(error);
    const std::wstring said = text.empty() ? L"socket error " + std::to_wstring(error) : text;
    return IsDescriptorLimitError(error) ? said + L" (" + DescriptorLimitText(error) + L")" : said;
}

std::wstring ClosedByPrinterText(std::uint64_t received, std::uint64_t total)
{
    return L"connection closed by the printer " + Progress(received, total);
}

std::wstring UnfinishedReplyText(int error, std::uint64_t received, std::uint64_t total,
                                 std::uint32_t timeoutMs)
{
    // With 12 of 32 bytes in when 10000 ms run out, the text names all three numbers; with 0
    // received, or with another error, the counts are dropped.
    if (received > 0 && error == sockets::TimedOutError()) {
        return L"no complete reply within " + std::to_wstring(timeoutMs) + L" ms; " +
               std::to_wstring(received) + L" of " + std::to_wstring(total) + L" bytes arrived";
    }
    return SocketErrorText(error);
}

std::wstring TookNoMoreBytesText(std::uint64_t sent, std::uint64_t total)
{
    return L"connection took no more bytes " + Progress(sent, total);
}

} // namespace quor::common
