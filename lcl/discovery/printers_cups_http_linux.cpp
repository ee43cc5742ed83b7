/*
 * Puts one IPP request to the scheduler and hands back either the parsed response or a failure
 * with its text. AskCups builds an Exchange, whose deadline starts at construction, and picks the
 * route: Run writes the message into memory, connects, sends, reads head and body and lets libcups
 * parse the bytes, while Encrypted leaves the transport to libcups. Run's steps record a failure
 * in the shared answer and return false, so Run only has to hand that answer on. Bytes that arrive
 * behind the headers stay in the reply string, where the body reader continues.
 */
#include "lcl/discovery/printers_cups_http.h"

#include "common/safe_handle.h"
#include "common/unicode.h"
#include "common/win32_error.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quor::lcl {
namespace {

using Clock = std::chrono::steady_clock;

// A reply's headers and body are a few kilobytes, a list of a thousand queues some hundred; a
// reply past these is no scheduler's answer.
constexpr std::size_t MaxHeaderBytes = 64 * 1024;
constexpr std::size_t MaxBodyBytes = 64 * 1024 * 1024;
constexpr std::size_t ReadPiece = 16 * 1024;
// How often libcups' own connection (encrypted) comes back to look at the deadline.
constexpr double EncryptedWaitSeconds = 0.25;

std::wstring Wide(const std::string& text) { return common::Utf8ToWide(text.data(), text.size()); }

// Narrowed to UTF-8 because failure texts are put together as UTF-8 and widened once, in
// SetFailure.
std::string ErrnoText(int error)
{
    return common::WideToUtf8(common::Win32Error::CodeText(static_cast<std::uint32_t>(error)));
}

// Whole seconds are shown as seconds, the rest as milliseconds: 10000 gives "10 s", 1500 gives
// "1500 ms".
std::string BoundText(std::chrono::milliseconds bound)
{
    if (bound.count() % 1000 == 0) {
        return std::to_string(bound.count() / 1000) + " s";
    }
    return std::to_string(bound.count()) + " ms";
}

// HTTP_ENCRYPTION_IF_REQUESTED does not count: such a question starts in the clear, and Run
// changes over only when the scheduler answers 426.
bool IsEncrypted(int encryption)
{
    return encryption == HTTP_ENCRYPTION_REQUIRED || encryption == HTTP_ENCRYPTION_ALWAYS;
}

// Rounded up, so that 0.3 ms left makes poll wait 1 ms instead of returning at once. A deadline in
// the past gives 0; a negative number would make poll wait without end.
int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
}

// The body of a reply sent in chunks, decoded as its bytes come.
class ChunkedBody {
public:
    enum class State { NeedMore, Done, Broken };

    // Takes in what has come of the body so far (raw, from its start) and decodes what it can.
    State Feed(const std::string& raw)
    {
        // raw must be the same string, grown only at its end, because position is an offset into
        // it that survives between calls. With "4\r\nabcd\r\n0\r\n\r\n" the size line sets left to
        // 4 and position to 3, the data moves position to 9, the "0" line sets sawLast and moves
        // it to 12, and the empty line found there finishes the body.
        for (;;) {
            if (finished) {
                return State::Done;
            }
            // Nothing left of a chunk means that a line comes next: a size line or, once the last
            // chunk was seen, a trailer line.
            if (left == 0) {
                const std::size_t end = raw.find("\r\n", position);
                if (end == std::string::npos) {
                    // A line still without its end after 1024 bytes is taken for broken framing
                    // rather than waited for.
                    return raw.size() - position > 1024 ? State::Broken : State::NeedMore;
                }
                if (sawLast) {
                    // Trailer lines end with an empty one.
                    finished = end == position;
                    position = end + 2;
                    continue;
                }
                if (!ParseSize(raw.substr(position, end - position))) {
                    return State::Broken;
                }
                position = end + 2;
                sawLast = left == 0;
                continue;
            }
            // The chunk's data and the line break behind it.
            if (raw.size() < position + left + 2) {
                // Nothing has been consumed yet, so the next call resumes at this same chunk with
                // left and position unchanged.
                return State::NeedMore;
            }
            if (raw.compare(position + left, 2, "\r\n") != 0) {
                return State::Broken;
            }
            decoded.append(raw, position, left);
            position += left + 2;
            left = 0;
            if (decoded.size() > MaxBodyBytes) {
                return State::Broken;
            }
        }
    }

    const std::string& Decoded() const { return decoded; }

private:
    // Cuts off an extension behind ';', so "1a;x=1" sets left to 26. Checking for one to eight hex
    // digits first means std::stoul gets nothing it would throw on.
    bool ParseSize(const std::string& line)
    {
        const std::string digits = line.substr(0, line.find(';'));
        if (digits.empty() || digits.size() > 8 ||
            !std::all_of(digits.begin(), digits.end(),
                         [](unsigned char c) { return std::isxdigit(c) != 0; })) {
            return false;
        }
        left = std::stoul(digits, nullptr, 16);
        return true;
    }

    // Offset in raw of the first byte not yet consumed.
    std::size_t position = 0;
    // Data bytes of the chunk being waited for; 0 while a line is expected.
    std::size_t left = 0;
    bool sawLast = false;
    bool finished = false;
    std::string decoded;
};

// hasLength tells an announced length of 0 from no length at all; in the second case the body runs
// until the connection closes.
struct ReplyHead {
    int status = 0;
    std::string reason;
    bool chunked = false;
    bool hasLength = false;
    std::size_t length = 0;
};

// The unsigned char parameter matters: std::tolower is undefined for the negative values a plain
// char can hold.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Trimmed(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t");
    // Text of blanks alone must leave here, since substr throws when it starts at npos.
    if (begin == std::string::npos) {
        return {};
    }
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// The status line and the headers that frame the body; false for anything that is not HTTP.
bool ParseHead(const std::string& head, ReplyHead& parsed)
{
    const std::size_t lineEnd = head.find("\r\n");
    const std::string status = head.substr(0, lineEnd);
    // The shortest line accepted has 12 characters, as "HTTP/1.1 200" has: offset 8 is the blank
    // and 9 to 11 are the status digits. The length test comes first because the others index into
    // the line.
    if (status.size() < 12 || status.compare(0, 7, "HTTP/1.") != 0 || status[8] != ' ' ||
        !std::all_of(status.begin() + 9, status.begin() + 12,
                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return false;
    }
    parsed.status = std::stoi(status.substr(9, 3));
    parsed.reason = Trimmed(status.substr(12));
    std::size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (at < head.size()) {
        // The head was cut before its closing empty line, so the last header has no line break and
        // ends at head.size(). at then lands past the end, which stops the loop.
        const std::size_t end = std::min(head.find("\r\n", at), head.size());
        const std::string line = head.substr(at, end - at);
        at = end + 2;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            return false;
        }
        const std::string name = Lower(Trimmed(line.substr(0, colon)));
        const std::string value = Trimmed(line.substr(colon + 1));
        if (name == "transfer-encoding") {
            parsed.chunked = Lower(value).find("chunked") != std::string::npos;
        } else if (name == "content-length") {
            // Twelve digits fit an unsigned long long, so std::stoull cannot throw; whether the
            // length is acceptable is decided in ReceiveBody.
            if (value.empty() || value.size() > 12 ||
                !std::all_of(value.begin(), value.end(),
                             [](unsigned char c) { return std::isdigit(c) != 0; })) {
                return false;
            }
            parsed.hasLength = true;
            parsed.length = static_cast<std::size_t>(std::stoull(value));
        }
    }
    return true;
}

// The bytes of an IPP message, for ippWriteIO and ippReadIO.
struct Buffer {
    std::string bytes;
    // How far ReadFromBuffer has handed bytes out; writing leaves it at 0.
    std::size_t read = 0;
};

ssize_t WriteToBuffer(void* context, ipp_uchar_t* data, std::size_t size)
{
    static_cast<Buffer*>(context)->bytes.append(reinterpret_cast<const char*>(data), size);
    return static_cast<ssize_t>(size);
}

// Gives at most what is left and 0 at the end, so a message cut short runs out of data instead of
// being read past the buffer.
ssize_t ReadFromBuffer(void* context, ipp_uchar_t* data, std::size_t size)
{
    auto* buffer = static_cast<Buffer*>(context);
    const std::size_t count = std::min(size, buffer->bytes.size() - buffer->read);
    std::copy_n(buffer->bytes.data() + buffer->read, count, reinterpret_cast<char*>(data));
    buffer->read += count;
    return static_cast<ssize_t>(count);
}

// One request and its reply on a connection of this exchange's own.
class Exchange {
public:
    // The clock starts here, so looking up the name and connecting count against the bound too.
    // cups and where are kept as references and must outlive the exchange.
    Exchange(const CupsLibrary& cups, const CupsServer& where, std::chrono::milliseconds bound)
        : cups(cups), where(where), bound(bound), deadline(Clock::now() + bound)
    {
    }

    CupsAnswer Run(IppMessage request)
    {
        Buffer body;
        // The message is written to memory first because Content-Length must be known before the
        // head is sent. request keeps its ownership, so a 426 can still pass it to Encrypted.
        if (cups.ippWriteIO(&body, WriteToBuffer, 1, nullptr, request.get()) != IPP_STATE_DATA) {
            return Fail(CupsFailure::Refused, "cannot be asked: the request cannot be written");
        }
        if (!Connect() || !Send(RequestHead(body.bytes.size()) + body.bytes)) {
            return Answer();
        }
        ReplyHead head;
        std::string reply;
        if (!ReceiveHead(head, reply)) {
            return Answer();
        }
        // Only this setting lets the scheduler's 426 move the question to libcups' connection;
        // with another one the 426 ends as a refusal below. The deadline is not restarted.
        if (head.status == 426 && where.encryption == HTTP_ENCRYPTION_IF_REQUESTED) {
            return Encrypted(std::move(request));
        }
        if (head.status != 200) {
            return Fail(CupsFailure::Refused, "refused the question: HTTP " +
                                                  std::to_string(head.status) + " " + head.reason);
        }
        Buffer message;
        if (!ReceiveBody(head, reply, message.bytes)) {
            return Answer();
        }
        IppMessage response(cups.ippNew());
        if (cups.ippReadIO(&message, ReadFromBuffer, 1, nullptr, response.get()) !=
            IPP_STATE_DATA) {
            return Fail(CupsFailure::Garbled, "sent a reply that is not IPP");
        }
        // The IPP status inside the message is not looked at on either route: an IPP error still
        // counts as an answer here, and judging it is left to the caller.
        answer.response = std::move(response);
        return Answer();
    }

    // Through libcups' own connection, which speaks TLS; each of its waits ends at the deadline.
    CupsAnswer Encrypted(IppMessage request)
    {
        // A deadline already passed still asks for 1 ms, so the timeout handed over is never 0 or
        // less.
        http_t* http = cups.httpConnect2(where.server.c_str(), where.port, nullptr, AF_UNSPEC,
                                         static_cast<http_encryption_t>(where.encryption), 1,
                                         std::max(1, MillisecondsLeft(deadline)), nullptr);
        if (http == nullptr) {
            // A null connection does not say why, so the clock decides between a deadline that ran
            // out and a scheduler that cannot be reached.
            return Clock::now() >= deadline ? NoAnswer()
                                            : Fail(CupsFailure::Unreachable, "cannot be reached");
        }
        // A copy, because the callback data is a plain void* and deadline is const. It has to live
        // until httpClose, as the callback reads it through the pointer.
        Clock::time_point until = deadline;
        cups.httpSetTimeout(http, EncryptedWaitSeconds, UntilDeadline, &until);
        // cupsDoRequest frees the request itself, whether it succeeds or not. release() gives it
        // up, which prevents a second ippDelete.
        IppMessage response(cups.cupsDoRequest(http, request.release(), "/"));
        // Copied before httpClose, so that no later libcups call can change the text.
        const std::string error =
            cups.cupsLastErrorString() != nullptr ? cups.cupsLastErrorString() : "";
        cups.httpClose(http);
        if (!response) {
            return Clock::now() >= deadline ? NoAnswer()
                                            : Fail(CupsFailure::Refused, "failed: " + error);
        }
        answer.response = std::move(response);
        return Answer();
    }

private:
    static int UntilDeadline(http_t* /*http*/, void* data)
    {
        // 1 tells libcups to go on waiting for another EncryptedWaitSeconds, 0 to give up.
        return Clock::now() < *static_cast<const Clock::time_point*>(data) ? 1 : 0;
    }

    // The answer so far, handed on; a failure set before is in it.
    CupsAnswer Answer() { return std::move(answer); }

    // For Run and Encrypted, which return an answer; the steps that return bool call SetFailure
    // and leave the returning to Run.
    CupsAnswer Fail(CupsFailure failure, const std::string& what)
    {
        SetFailure(failure, what);
        return Answer();
    }

    CupsAnswer NoAnswer()
    {
        SetNoAnswer();
        return Answer();
    }

    void SetFailure(CupsFailure failure, const std::string& what)
    {
        answer.failure = failure;
        answer.failureText = Wide("the CUPS scheduler at " + where.Describe() + " " + what);
        answer.response.reset();
    }

    void SetNoAnswer()
    {
        std::string what = "did not answer within " + BoundText(bound);
        // Tells a silent scheduler from one that trickles, as in "did not answer within 10 s (512
        // bytes of its reply had come)".
        if (received != 0) {
            what += " (" + std::to_string(received) + " bytes of its reply had come)";
        }
        SetFailure(CupsFailure::NoAnswer, what);
    }

    // A socket path has no host to name, hence "localhost". A bare IPv6 address gets brackets to
    // keep its colons apart from the port's: "::1" becomes "[::1]:631", while "[::1]" keeps the
    // ones it has.
    std::string HostHeader() const
    {
        if (where.server.empty() || where.server[0] == '/') {
            return "localhost";
        }
        const bool ipv6 = where.server.find(':') != std::string::npos && where.server[0] != '[';
        return (ipv6 ? "[" + where.server + "]" : where.server) + ":" + std::to_string(where.port);
    }

    std::string RequestHead(std::size_t length) const
    {
        // "Connection: close" asks the scheduler to hang up after its reply, which is what ends a
        // body sent without a length.
        return "POST / HTTP/1.1\r\nHost: " + HostHeader() +
               "\r\nContent-Type: application/ipp\r\nContent-Length: " + std::to_string(length) +
               "\r\nConnection: close\r\n\r\n";
    }

    bool Connect()
    {
        http_addrlist_t* addresses = cups.httpAddrGetList(where.server.c_str(), AF_UNSPEC,
                                                          std::to_string(where.port).c_str());
        if (addresses == nullptr) {
            SetFailure(CupsFailure::Unreachable, "cannot be found: the name does not resolve");
            return false;
        }
        int error = ENOENT;
        // The addresses are tried in turn and share the one deadline. Each attempt overwrites
        // error, so the failure text gives the reason of the last address tried.
        for (http_addrlist_t* at = addresses; at != nullptr && !socket.IsOpen(); at = at->next) {
            error = ConnectTo(at->addr);
        }
        // Freed only after the loop, because at and the address given to ConnectTo point into this
        // list.
        cups.httpAddrFreeList(addresses);
        if (!socket.IsOpen()) {
            // ConnectTo returns ETIMEDOUT when the deadline passes during an attempt, which is
            // reported as no answer rather than as unreachable.
            if (error == ETIMEDOUT) {
                SetNoAnswer();
            } else {
                SetFailure(CupsFailure::Unreachable, "cannot be reached: " + ErrnoText(error));
            }
            return false;
        }
        return true;
    }

    // 0 when connected; the reason otherwise.
    int ConnectTo(const http_addr_t& address)
    {
        // The family comes from the address itself, so one path serves Unix sockets, IPv4 and
        // IPv6.
        const auto* record = reinterpret_cast<const sockaddr*>(&address);
        common::SafeHandle attempt(
            ::socket(record->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!attempt.IsOpen()) {
            return errno;
        }
        if (::connect(attempt.Get(), record,
                      static_cast<socklen_t>(cups.httpAddrLength(&address))) != 0) {
            // A non-blocking connect usually reports EINPROGRESS. After EINTR the attempt also
            // goes on in the background, so both are waited for instead of calling connect again.
            if (errno != EINPROGRESS && errno != EINTR) {
                return errno;
            }
            if (!Wait(attempt.Get(), POLLOUT)) {
                return ETIMEDOUT;
            }
            // The socket turns writable when the attempt ends, whether it worked or not; only
            // SO_ERROR tells which.
            int failure = 0;
            socklen_t length = sizeof failure;
            if (getsockopt(attempt.Get(), SOL_SOCKET, SO_ERROR, &failure, &length) != 0) {
                return errno;
            }
            if (failure != 0) {
                return failure;
            }
        }
        // Only a connected descriptor gets here, so socket.IsOpen() means connected for Connect.
        socket = std::move(attempt);
        return 0;
    }

    // False when the deadline came first. A failed wait returns true: the call that follows
    // finds out why.
    bool Wait(int descriptor, short events) const
    {
        pollfd entry{descriptor, events, 0};
        for (;;) {
            // The time left is worked out again in each round, so interrupting signals cannot
            // stretch the wait past the deadline.
            const int ready = ::poll(&entry, 1, MillisecondsLeft(deadline));
            if (ready > 0) {
                return true;
            }
            if (ready == 0) {
                return false;
            }
            if (errno != EINTR) {
                return true;
            }
        }
    }

    bool Send(const std::string& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // Looked at before each piece: a scheduler that keeps taking a few bytes would never
            // lead to Wait, where the deadline is otherwise noticed.
            if (Clock::now() >= deadline) {
                SetNoAnswer();
                return false;
            }
            // MSG_NOSIGNAL turns a connection closed by the other side into EPIPE; without it
            // SIGPIPE would by default end the process.
            const ssize_t count =
                ::send(socket.Get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count > 0) {
                sent += static_cast<std::size_t>(count);
                continue;
            }
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!Wait(socket.Get(), POLLOUT)) {
                    SetNoAnswer();
                    return false;
                }
                continue;
            }
            // A count of 0 sets no errno, so EPIPE stands in for it in the text.
            SetFailure(CupsFailure::Unreachable,
                       "took the question only in part: " + ErrnoText(count < 0 ? errno : EPIPE));
            return false;
        }
        return true;
    }

    // Appends what comes next to reply; false (with the failure) when the deadline came first,
    // the scheduler closed the connection or the system failed.
    bool Receive(std::string& reply)
    {
        char piece[ReadPiece];
        for (;;) {
            // Bytes that keep coming do not move the deadline.
            if (Clock::now() >= deadline) {
                SetNoAnswer();
                return false;
            }
            // Reading comes before waiting, so bytes that are already there cost no poll. One
            // piece is enough for a call; the caller decides whether it needs more.
            const ssize_t count = ::recv(socket.Get(), piece, sizeof piece, 0);
            if (count > 0) {
                reply.append(piece, static_cast<std::size_t>(count));
                received += static_cast<std::size_t>(count);
                return true;
            }
            if (count == 0) {
                // In this method Garbled stands only for a close by the scheduler. ReceiveBody
                // relies on that to recognise the end of a body without a length, so the other
                // failures here need a different kind.
                SetFailure(CupsFailure::Garbled,
                           received == 0
                               ? "closed the connection without answering"
                               : "closed the connection after " + std::to_string(received) +
                                     " bytes of its reply, which was not complete");
                return false;
            }
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                SetFailure(CupsFailure::Unreachable, "broke the connection: " + ErrnoText(errno));
                return false;
            }
            if (!Wait(socket.Get(), POLLIN)) {
                SetNoAnswer();
                return false;
            }
        }
    }

    // Reads up to the end of the headers; reply keeps what came of the body behind them. A
    // "100 Continue" before the answer is passed over.
    bool ReceiveHead(ReplyHead& head, std::string& reply)
    {
        for (;;) {
            // Searched before receiving, because the real head may already have come in the same
            // piece as a "100 Continue".
            std::size_t end = reply.find("\r\n\r\n");
            while (end == std::string::npos) {
                if (reply.size() > MaxHeaderBytes) {
                    SetFailure(CupsFailure::Garbled, "sent a reply that is not HTTP");
                    return false;
                }
                if (!Receive(reply)) {
                    return false;
                }
                end = reply.find("\r\n\r\n");
            }
            if (!ParseHead(reply.substr(0, end), head)) {
                SetFailure(CupsFailure::Garbled, "sent a reply that is not HTTP");
                return false;
            }
            // The 4 bytes are the line breaks that end the headers; what remains is the start of
            // the body or of the next head.
            reply.erase(0, end + 4);
            if (head.status != 100) {
                return true;
            }
            // Starts afresh, so no length or chunked flag of the interim reply is carried into the
            // real one.
            head = ReplyHead();
        }
    }

    bool ReceiveBody(const ReplyHead& head, std::string& reply, std::string& body)
    {
        // Chunked framing goes before Content-Length when a reply has both, as HTTP/1.1 lays down.
        if (head.chunked) {
            ChunkedBody chunks;
            for (;;) {
                // Feed gets the whole reply each time and keeps its own place in it, so nothing
                // may be erased from reply between the rounds.
                switch (chunks.Feed(reply)) {
                case ChunkedBody::State::Done:
                    body = chunks.Decoded();
                    return true;
                case ChunkedBody::State::Broken:
                    SetFailure(CupsFailure::Garbled, "sent a reply whose chunks are broken");
                    return false;
                case ChunkedBody::State::NeedMore:
                    if (!Receive(reply)) {
                        return false;
                    }
                    // Leaves only the switch; the loop then feeds the longer reply again.
                    break;
                }
            }
        }
        // An announced length is turned down before any more of the body is read.
        if (head.hasLength && head.length > MaxBodyBytes) {
            SetFailure(CupsFailure::Garbled, "announced a reply of " + std::to_string(head.length) +
                                                 " bytes, more than any list of queues");
            return false;
        }
        // With a length, reads until that many bytes are there, which may already be so. Without
        // one, goes on until Receive fails.
        while (!head.hasLength || reply.size() < head.length) {
            if (reply.size() > MaxBodyBytes) {
                SetFailure(CupsFailure::Garbled, "sent a reply larger than any list of queues");
                return false;
            }
            if (!Receive(reply)) {
                // Without a length, the body ends where the scheduler closes the connection.
                if (!head.hasLength && answer.failure == CupsFailure::Garbled) {
                    // Takes back the failure Receive recorded for the close, since here it is the
                    // normal end; left in place, it would be returned along with a good response.
                    answer = CupsAnswer();
                    break;
                }
                return false;
            }
        }
        // Bytes beyond the announced length are dropped.
        body = head.hasLength ? reply.substr(0, head.length) : reply;
        return true;
    }

    const CupsLibrary& cups;
    const CupsServer& where;
    const std::chrono::milliseconds bound;
    const Clock::time_point deadline;
    common::SafeHandle socket;
    // Counts the headers as well as the body, and serves only the failure texts.
    std::size_t received = 0;
    // Answer() moves this out, so an exchange is good for one question.
    CupsAnswer answer;
};

} // namespace

std::string CupsServer::Describe() const
{
    if (server.empty() || server[0] == '/') {
        return server;
    }
    return server + ":" + std::to_string(port);
}

CupsAnswer AskCups(const CupsLibrary& cups, const CupsServer& where, IppMessage request,
                   std::chrono::milliseconds bound)
{
    Exchange exchange(cups, where, bound);
    // A socket path, or an empty name, counts as local and starts on the plain route even when the
    // settings demand encryption.
    const bool local = where.server.empty() || where.server[0] == '/';
    if (IsEncrypted(where.encryption) && !local) {
        return exchange.Encrypted(std::move(request));
    }
    return exchange.Run(std::move(request));
}

} // namespace quor::lcl
