// Which 32-byte replies pass for a printer's status record where one is decoded for people or
// monitoring: never an HTTP answer, whatever its status line and date; random bytes seldom;
// every record a printer sends, always.
#include "lcl/status_info.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using quor::lcl::StatusInfo;
using Bytes = std::vector<std::uint8_t>;

// "Fri, 01 Jan 2027 00:00:00 GMT" for day 0 of 2027, as an HTTP server writes its Date.
std::string HttpDate(int dayOfYear, const char* time)
{
    static const char* const weekdays[] = {"Fri", "Sat", "Sun", "Mon", "Tue", "Wed", "Thu"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    int day = dayOfYear;
    while (day >= lengths[month]) {
        day -= lengths[month];
        ++month;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s 2027 %s GMT", weekdays[dayOfYear % 7], day + 1,
                  months[month], time);
    return text;
}

Bytes First32(const std::string& reply) { return Bytes(reply.begin(), reply.begin() + 32); }

TEST(StatusPlausibility, NoHttpAnswerPassesWhateverItsStatusLineAndDate)
{
    const char* const statusLines[] = {
        "HTTP/1.1 200 OK",
        "HTTP/1.0 200 OK",
        "HTTP/1.1 200",
        "HTTP/1.1 204 No Content",
        "HTTP/1.1 301 Moved Permanently",
        "HTTP/1.1 302 Found",
        "HTTP/1.1 304 Not Modified",
        "HTTP/1.1 400 Bad Request",
        "HTTP/1.0 400 Bad Request",
        "HTTP/1.1 401 Unauthorized",
        "HTTP/1.1 403 Forbidden",
        "HTTP/1.1 404 Not Found",
        "HTTP/1.1 405 Method Not Allowed",
        "HTTP/1.1 408 Request Timeout",
        "HTTP/1.1 426 Upgrade Required",
        "HTTP/1.1 500 Internal Server Error",
        "HTTP/1.1 501 Not Implemented",
        "HTTP/1.1 502 Bad Gateway",
        "HTTP/1.1 503 Service Unavailable",
        "HTTP/1.1 505 HTTP Version Not Supported",
    };
    int answers = 0;
    for (const char* statusLine : statusLines) {
        SCOPED_TRACE(statusLine);
        for (int day = 0; day < 365; ++day) {
            for (const char* time : {"00:00:00", "13:47:09"}) {
                const std::string date = HttpDate(day, time);
                for (const std::string& headers :
                     {"\r\nDate: " + date + "\r\nServer: nginx\r\n\r\n",
                      "\r\nServer: Apache\r\nDate: " + date + "\r\n\r\n",
                      "\r\nContent-Length: 0\r\nDate: " + date + "\r\n\r\n"}) {
                    const std::wstring problem =
                        StatusInfo::Implausibility(First32(statusLine + headers));
                    EXPECT_NE(problem.find(L"HTTP answer"), std::wstring::npos) << date;
                    ++answers;
                }
            }
        }
    }
    EXPECT_EQ(answers, 20 * 365 * 2 * 3);
}

// A record's fields, as the check takes them: every value the tables list passes. The record
// a printer sends may carry anything in its numbers, its unexamined bits and its text (up to its
// first zero byte, as long as it is UTF-8), "HTTP" included where no status line stands.
TEST(StatusPlausibility, RecordsAPrinterSendsPass)
{
    Bytes base(32, 0);
    base[29] = 0x01; // charging adapter present
    base[30] = 0x11; // battery: no error, good
    std::vector<Bytes> records;
    for (unsigned state = 0; state < 5; ++state) {
        for (unsigned cutter = 0; cutter < 5; ++cutter) {
            for (unsigned error = 0; error < 3; ++error) {
                for (unsigned media = 0; media < 11; ++media) {
                    Bytes record = base;
                    record[0] = static_cast<std::uint8_t>(0xF8 | state); // unexamined bits set
                    record[7] = static_cast<std::uint8_t>(0xF8 | cutter);
                    record[8] = static_cast<std::uint8_t>(0xF8 | error);
                    record[10] = static_cast<std::uint8_t>(0xF0 | media);
                    records.push_back(record);
                }
            }
        }
    }
    const std::string looksLikeHttp[] = {
        "HTTP/1.1 20",        // the code cut short by a field
        "HTTP/x.1 200",       // no version
        "HTTP/1.1 20O",       // no code
        "HTTP1.1 200",        // no slash
        "http/1.1 200",       // HTTP's name is upper case
        "\x08TTP/1.1 200",    // idle, and a counter that reads so
        "HTTP/\x01.1 200 OK", // a 16-bit number where the major version stands
    };
    for (const std::string& text : looksLikeHttp) {
        Bytes record = base;
        std::copy(text.begin(), text.end(), record.begin());
        record[12] = 0; // the field texts end here where they ran on
        records.push_back(record);
    }
    Bytes texted = base;
    const std::string text = "HTTP/1.1 20";
    std::copy(text.begin(), text.end(), texted.begin() + 11);
    records.push_back(texted);
    for (const Bytes& record : records) {
        EXPECT_EQ(StatusInfo::Implausibility(record), L"")
            << std::string(record.begin(), record.begin() + 12);
    }
}

// 32 random bytes pass about 7.5 times in a million (the fields' listed values and a UTF-8
// text); the HTTP check takes nothing measurable from that. A fixed seeded sample, so the count
// is the same on every run: a check that lost a field would pass several times as many.
TEST(StatusPlausibility, RandomBytesSeldomPass)
{
    std::mt19937_64 bits(20270101);
    constexpr int Samples = 2000000;
    int passed = 0;
    Bytes record(32);
    for (int i = 0; i < Samples; ++i) {
        for (std::size_t j = 0; j < record.size(); j += 8) {
            std::uint64_t word = bits();
            for (std::size_t k = 0; k < 8; ++k, word >>= 8) {
                record[j + k] = static_cast<std::uint8_t>(word);
            }
        }
        passed += StatusInfo::Implausibility(record).empty() ? 1 : 0;
    }
    EXPECT_LE(passed, 30) << passed << " of " << Samples;
}

} // namespace
