#pragma once
// A request's target ("/probe?target=--host%20192.0.2.21") as the handlers see it: the path and
// the query's parameters, percent-decoded ('+' is a space in the query, as forms send it).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tp7xx::exporter::web {

struct RequestTarget {
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;
};

// Origin form ("/path?query") or absolute form ("http://host/path?query"); none, with `why`, for
// a target of another form or a '%' not followed by two hex digits.
std::optional<RequestTarget> DecodeTarget(std::string_view target, std::string& why);

} // namespace tp7xx::exporter::web
