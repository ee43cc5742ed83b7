/*
 * Asks the CUPS scheduler about its print queues over IPP, either for one queue by name or for the
 * whole list. Both questions build a request with NewRequest, send it through AskCups, sort the
 * status of the answer and let QueuesOf turn the attributes into CupsQueue values. The outcome is
 * left in two members: failure holds the kind of breakdown, and errorText the words for it. An
 * empty result can therefore come with failure still None, when the scheduler answered but had no
 * such queue.
 */
#include "lcl/discovery/printers_cups.h"

#include "common/unicode.h"
#include "lcl/discovery/printers_cups_http.h"

#include <cstring>

namespace quor::lcl {
namespace {

// QueuesOf picks out these same three names; an attribute added here is dropped until it has a
// branch there.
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

IppMessage NewRequest(const CupsLibrary& cups, ipp_op_t operation)
{
    IppMessage request(cups.ippNewRequest(operation));
    cups.ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name",
                      nullptr, cups.cupsUser());
    cups.ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                       sizeof(QueueAttributes) / sizeof(QueueAttributes[0]), nullptr,
                       QueueAttributes);
    return request;
}

// The scheduler's own words for an error status of a question, with its status-message.
std::wstring StatusText(const CupsLibrary& cups, ipp_t* response)
{
    std::wstring text = Wide(cups.ippErrorString(cups.ippGetStatusCode(response)));
    ipp_attribute_t* message = cups.ippFindAttribute(response, "status-message", IPP_TAG_TEXT);
    if (message != nullptr && cups.ippGetString(message, 0, nullptr) != nullptr) {
        text += L" (" + Wide(cups.ippGetString(message, 0, nullptr)) + L")";
    }
    return text;
}

// The queues of a response, one per group of printer attributes, in the response's order.
std::vector<CupsQueue> QueuesOf(const CupsLibrary& cups, ipp_t* response)
{
    std::vector<CupsQueue> queues;
    // Queues are told apart by the breaks between groups: name, device-uri, separator, name yields
    // two entries, the second with an empty deviceUri.
    bool inGroup = false;
    for (ipp_attribute_t* attribute = cups.ippFirstAttribute(response); attribute != nullptr;
         attribute = cups.ippNextAttribute(response)) {
        if (cups.ippGetGroupTag(attribute) != IPP_TAG_PRINTER ||
            cups.ippGetName(attribute) == nullptr) {
            inGroup = false; // a separator or another group ends a queue's attributes
            continue;
        }
        if (!inGroup) {
            queues.emplace_back();
            inGroup = true;
        }
        const std::string name = cups.ippGetName(attribute);
        // An attribute without a string value gives null here, which Wide turns into an empty
        // string.
        const std::wstring value = Wide(cups.ippGetString(attribute, 0, nullptr));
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

// The fallbacks only keep construction from dereferencing a null library; FindQueue and ListQueues
// return at LibraryMissing before using them.
CupsScheduler::CupsScheduler()
    : CupsScheduler(CupsLibrary::Get() != nullptr ? CupsLibrary::Get()->cupsServer() : "",
                    CupsLibrary::Get() != nullptr ? CupsLibrary::Get()->ippPort() : IPP_PORT,
                    RequestBound)
{
}

// The encryption initializer reads the member library, so library has to be declared before
// encryption in the class.
CupsScheduler::CupsScheduler(std::string server, int port, std::chrono::milliseconds bound)
    : library(CupsLibrary::Get()), server(std::move(server)), port(port),
      encryption(library != nullptr ? library->cupsEncryption() : HTTP_ENCRYPTION_IF_REQUESTED),
      bound(bound)
{
}

// Starts each question by resetting failure, so an earlier breakdown is not reported again;
// errorText stays until the question settles it.
bool CupsScheduler::LibraryMissing()
{
    failure = CupsFailure::None;
    return library == nullptr && Failed(CupsFailure::Unreachable, CupsLibrary::LoadError());
}

std::optional<CupsQueue> CupsScheduler::FindQueue(const std::wstring& name)
{
    if (LibraryMissing()) {
        return std::nullopt;
    }
    const CupsLibrary& cups = *library;
    std::string utf8;
    char uri[HTTP_MAX_URI];
    // The format escapes the name, so "Office 2" ends the URI as /printers/Office%202. A name that
    // makes the URI overflow the buffer is turned down here, before anything is sent. The
    // connection itself goes to server and port, not to the host in this URI.
    if (!ToUtf8(name, utf8) ||
        cups.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                              cups.ippPort(), "/printers/%s", utf8.c_str()) != HTTP_URI_STATUS_OK) {
        errorText = L"'" + name + L"' cannot name a CUPS queue";
        return std::nullopt;
    }
    IppMessage request = NewRequest(cups, IPP_OP_GET_PRINTER_ATTRIBUTES);
    cups.ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    const CupsAnswer answer = AskCups(cups, {server, port, encryption}, std::move(request), bound);
    if (Failed(answer.failure, answer.failureText)) {
        return std::nullopt;
    }
    ipp_t* response = answer.response.get();
    // Must come before the general check below, which this status would also satisfy; failure
    // stays None, so an unknown queue differs from a refusal.
    if (cups.ippGetStatusCode(response) == IPP_STATUS_ERROR_NOT_FOUND) {
        errorText = L"the CUPS scheduler knows no queue '" + name + L"'";
        return std::nullopt;
    }
    // IPP numbers its successful statuses lowest, up to this one, so anything greater is an error.
    if (cups.ippGetStatusCode(response) > IPP_STATUS_OK_CONFLICTING) {
        Failed(CupsFailure::Refused,
               Refused(L"the question for '" + name + L"': " + StatusText(cups, response)));
        return std::nullopt;
    }
    auto queues = QueuesOf(cups, response);
    if (queues.empty()) {
        errorText = L"the CUPS scheduler sent no attributes for '" + name + L"'";
        return std::nullopt;
    }
    errorText.clear();
    return queues.front();
}

// Returns true when there was a failure to record; None leaves failure and errorText untouched, so
// callers can test and store in one step.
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

// An empty vector means the scheduler has no queues; nullopt means the question failed and
// errorText says why.
std::optional<std::vector<CupsQueue>> CupsScheduler::ListQueues()
{
    if (LibraryMissing()) {
        return std::nullopt;
    }
    const CupsLibrary& cups = *library;
    const CupsAnswer answer = AskCups(cups, {server, port, encryption},
                                      NewRequest(cups, IPP_OP_CUPS_GET_PRINTERS), bound);
    if (Failed(answer.failure, answer.failureText)) {
        return std::nullopt;
    }
    // Borrowed from answer, which has to outlive every use of it; QueuesOf copies the strings out.
    ipp_t* response = answer.response.get();
    // A scheduler without queues answers "not found".
    if (cups.ippGetStatusCode(response) == IPP_STATUS_ERROR_NOT_FOUND) {
        errorText.clear();
        return std::vector<CupsQueue>();
    }
    if (cups.ippGetStatusCode(response) > IPP_STATUS_OK_CONFLICTING) {
        Failed(CupsFailure::Refused, Refused(L"to list its queues: " + StatusText(cups, response)));
        return std::nullopt;
    }
    errorText.clear();
    return QueuesOf(cups, response);
}

} // namespace quor::lcl
