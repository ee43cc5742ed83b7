#include "lcl/discovery/printers_cups.h"

#include "common/unicode.h"

#include <cups/cups.h>

#include <cstring>

namespace quor::lcl {
namespace {

// The bound of every wait on the scheduler, as for the printers themselves.
constexpr int ConnectTimeoutMs = 10000;
constexpr double ReplyTimeoutSeconds = 10.0;

const char* const QueueAttributes[] = {"printer-name", "printer-make-and-model", "device-uri"};

std::wstring Wide(const char* text)
{
    return text != nullptr ? common::Utf8ToWide(text, std::strlen(text)) : std::wstring();
}

// A name the scheduler would receive with a code point replaced would ask for another queue.
bool ToUtf8(const std::wstring& text, std::string& utf8)
{
    utf8 = common::WideToUtf8(text);
    return common::Utf8ToWide(utf8.data(), utf8.size()) == text;
}

// The scheduler stopped answering within the bound: give up instead of waiting on.
int GiveUp(http_t* /*http*/, void* /*userData*/) { return 0; }

struct ResponseDeleter {
    void operator()(ipp_t* response) const { ippDelete(response); }
};
using Response = std::unique_ptr<ipp_t, ResponseDeleter>;

ipp_t* NewRequest(ipp_op_t operation)
{
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  sizeof(QueueAttributes) / sizeof(QueueAttributes[0]), nullptr, QueueAttributes);
    return request;
}

// The queues of a response, one per group of printer attributes, in the response's order.
std::vector<CupsQueue> QueuesOf(ipp_t* response)
{
    std::vector<CupsQueue> queues;
    bool inGroup = false;
    for (ipp_attribute_t* attribute = ippFirstAttribute(response); attribute != nullptr;
         attribute = ippNextAttribute(response)) {
        if (ippGetGroupTag(attribute) != IPP_TAG_PRINTER || ippGetName(attribute) == nullptr) {
            inGroup = false; // a separator or another group ends a queue's attributes
            continue;
        }
        if (!inGroup) {
            queues.emplace_back();
            inGroup = true;
        }
        const std::string name = ippGetName(attribute);
        const std::wstring value = Wide(ippGetString(attribute, 0, nullptr));
        if (name == "printer-name") {
            queues.back().name = value;
        } else if (name == "printer-make-and-model") {
            queues.back().makeAndModel = value;
        } else if (name == "device-uri") {
            queues.back().deviceUri = value;
        }
    }
    return queues;
}

} // namespace

struct CupsScheduler::Connection {
    struct HttpDeleter {
        void operator()(http_t* http) const { httpClose(http); }
    };
    std::unique_ptr<http_t, HttpDeleter> http;
};

CupsScheduler::CupsScheduler()
{
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                ConnectTimeoutMs, nullptr);
    if (http == nullptr) {
        // libcups keeps no reliable reason: errno is what its clean-up left.
        errorText = L"cannot connect to the CUPS scheduler at " + Wide(cupsServer());
        return;
    }
    httpSetTimeout(http, ReplyTimeoutSeconds, GiveUp, nullptr);
    connection = std::make_unique<Connection>();
    connection->http.reset(http);
}

CupsScheduler::~CupsScheduler() = default;

std::optional<CupsQueue> CupsScheduler::FindQueue(const std::wstring& name)
{
    if (!connection) {
        return std::nullopt;
    }
    std::string utf8;
    char uri[HTTP_MAX_URI];
    if (!ToUtf8(name, utf8) ||
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                         ippPort(), "/printers/%s", utf8.c_str()) != HTTP_URI_STATUS_OK) {
        errorText = L"'" + name + L"' cannot name a CUPS queue";
        return std::nullopt;
    }
    ipp_t* request = NewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    const Response response(cupsDoRequest(connection->http.get(), request, "/"));
    if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
        errorText = Wide(cupsLastErrorString());
        return std::nullopt;
    }
    auto queues = QueuesOf(response.get());
    if (queues.empty()) {
        errorText = L"the CUPS scheduler sent no attributes for '" + name + L"'";
        return std::nullopt;
    }
    errorText.clear();
    return queues.front();
}

std::optional<std::vector<CupsQueue>> CupsScheduler::ListQueues()
{
    if (!connection) {
        return std::nullopt;
    }
    const Response response(
        cupsDoRequest(connection->http.get(), NewRequest(IPP_OP_CUPS_GET_PRINTERS), "/"));
    // A scheduler without queues answers "not found".
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
        errorText.clear();
        return std::vector<CupsQueue>();
    }
    if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
        errorText = Wide(cupsLastErrorString());
        return std::nullopt;
    }
    errorText.clear();
    return QueuesOf(response.get());
}

} // namespace quor::lcl
