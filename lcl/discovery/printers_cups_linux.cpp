/*
 * Puts two questions to the CUPS scheduler, one for all queues and one for a single queue by name,
 * and turns the IPP answers into CupsQueue values. Both build their request with NewRequest, hand
 * it to AskCups with the object's server, port, encryption and time bound, and check the status
 * before QueuesOf reads any attributes. The kind and text of a failure are kept in the object and
 * overwritten by the next question, so a caller has to read them before asking again.
 */
#include "lcl/discovery/printers_cups.h"

#include "common/unicode.h"
#include "lcl/discovery/printers_cups_http.h"

#include <cups/cups.h>

#include <cstring>

namespace quor::lcl {
namespace {

// QueuesOf picks out these same names: a further CupsQueue field needs its attribute here and a
// branch there.
const char* const QueueAttributes[] = {"printer-name", "printer-make-and-model", "device-uri"};

std::wstring Wide(const char* text)
{
    return text != nullptr ? common::Utf8ToWide(text, std::strlen(text)) : std::wstring();
}

// A name the scheduler would receive with a code point replaced would ask for another queue.
bool ToUtf8(const std::wstring& text, std::string& utf8)
{
    // utf8 is filled even when the answer is false, so it may be used only after the result was
    // checked.
    utf8 = common::WideToUtf8(text);
    return common::Utf8ToWide(utf8.data(), utf8.size()) == text;
}

IppMessage NewRequest(ipp_op_t operation)
{
    IppMessage request(ippNewRequest(operation));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  sizeof(QueueAttributes) / sizeof(QueueAttributes[0]), nullptr, QueueAttributes);
    return request;
}

// The scheduler's own words for an error status of a question, with its status-message.
std::wstring StatusText(ipp_t* response)
{
    std::wstring text = Wide(ippErrorString(ippGetStatusCode(response)));
    ipp_attribute_t* message = ippFindAttribute(response, "status-message", IPP_TAG_TEXT);
    if (message != nullptr && ippGetString(message, 0, nullptr) != nullptr) {
        text += L" (" + Wide(ippGetString(message, 0, nullptr)) + L")";
    }
    return text;
}

// The queues of a response, one per group of printer attributes, in the response's order.
std::vector<CupsQueue> QueuesOf(ipp_t* response)
{
    std::vector<CupsQueue> queues;
    bool inGroup = false;
    for (ipp_attribute_t* attribute = ippFirstAttribute(response); attribute != nullptr;
         attribute = ippNextAttribute(response)) {
        // Attributes come as one flat list. For name A, URI A, separator, name B, the separator
        // clears inGroup, so name B opens a second queue instead of overwriting the first.
        if (ippGetGroupTag(attribute) != IPP_TAG_PRINTER || ippGetName(attribute) == nullptr) {
            inGroup = false; // a separator or another group ends a queue's attributes
            continue;
        }
        if (!inGroup) {
            // Whichever printer attribute comes first opens the queue, so the order within a group
            // does not matter; an attribute that is not sent leaves its field empty.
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

CupsScheduler::CupsScheduler() : CupsScheduler(cupsServer(), ippPort(), RequestBound) {}

// The encryption comes from the CUPS client settings even when server and port are given, and is
// read once, at construction.
CupsScheduler::CupsScheduler(std::string server, int port, std::chrono::milliseconds bound)
    : server(std::move(server)), port(port), encryption(cupsEncryption()), bound(bound)
{
}

// A name that cannot be used, an unknown queue and an answer without attributes return none with
// failure still None and only errorText set; other failures set both.
std::optional<CupsQueue> CupsScheduler::FindQueue(const std::wstring& name)
{
    failure = CupsFailure::None;
    std::string utf8;
    char uri[HTTP_MAX_URI];
    // The conversion has to come first, as it fills utf8 for the URI. Assembling escapes what a
    // URI cannot hold, so "Front Desk" ends in /printers/Front%20Desk. The URI only names the
    // queue inside the request; server and port decide where the request goes.
    if (!ToUtf8(name, utf8) ||
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                         ippPort(), "/printers/%s", utf8.c_str()) != HTTP_URI_STATUS_OK) {
        errorText = L"'" + name + L"' cannot name a CUPS queue";
        return std::nullopt;
    }
    IppMessage request = NewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    const CupsAnswer answer = AskCups({server, port, encryption}, std::move(request), bound);
    if (Failed(answer.failure, answer.failureText)) {
        return std::nullopt;
    }
    // Borrowed from answer, which has to outlive every use of it.
    ipp_t* response = answer.response.get();
    // Has to be tested before the general check below: "not found" is an error status too and
    // would otherwise be reported as a refusal.
    if (ippGetStatusCode(response) == IPP_STATUS_ERROR_NOT_FOUND) {
        errorText = L"the CUPS scheduler knows no queue '" + name + L"'";
        return std::nullopt;
    }
    // The success statuses run from 0 to 2 (OK_CONFLICTING), so an answer that ignored or
    // substituted some attributes is still read.
    if (ippGetStatusCode(response) > IPP_STATUS_OK_CONFLICTING) {
        Failed(CupsFailure::Refused,
               Refused(L"the question for '" + name + L"': " + StatusText(response)));
        return std::nullopt;
    }
    auto queues = QueuesOf(response);
    if (queues.empty()) {
        errorText = L"the CUPS scheduler sent no attributes for '" + name + L"'";
        return std::nullopt;
    }
    errorText.clear();
    return queues.front();
}

// Records a failure and answers whether there was one; with None it leaves failure and errorText
// as they were.
bool CupsScheduler::Failed(CupsFailure kind, const std::wstring& text)
{
    if (kind == CupsFailure::None) {
        return false;
    }
    failure = kind;
    errorText = text;
    return true;
}

std::wstring CupsScheduler::Refused(const std::wstring& what) const
{
    return L"the CUPS scheduler at " +
           Wide(CupsServer{server, port, encryption}.Describe().c_str()) + L" refused " + what;
}

// None means the question failed, an empty list that the scheduler has no queues; callers have to
// keep the two apart.
std::optional<std::vector<CupsQueue>> CupsScheduler::ListQueues()
{
    failure = CupsFailure::None;
    const CupsAnswer answer =
        AskCups({server, port, encryption}, NewRequest(IPP_OP_CUPS_GET_PRINTERS), bound);
    if (Failed(answer.failure, answer.failureText)) {
        return std::nullopt;
    }
    ipp_t* response = answer.response.get();
    // A scheduler without queues answers "not found".
    if (ippGetStatusCode(response) == IPP_STATUS_ERROR_NOT_FOUND) {
        errorText.clear();
        return std::vector<CupsQueue>();
    }
    if (ippGetStatusCode(response) > IPP_STATUS_OK_CONFLICTING) {
        Failed(CupsFailure::Refused, Refused(L"to list its queues: " + StatusText(response)));
        return std::nullopt;
    }
    errorText.clear();
    return QueuesOf(response);
}

} // namespace quor::lcl
