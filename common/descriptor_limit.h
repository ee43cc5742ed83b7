#pragma once
// The process's budget of open descriptors (sockets, files; handles on Windows): how many it may
// hold, how many it holds, and the words for a call that the limit stopped. A host that polls
// many printers meets this limit before any other, and a "Too many open files" alone does not
// tell anybody which limit it is or what to do about it.
#include <cstdint>
#include <string>

namespace quor::common {

struct DescriptorUse {
    // 0 where the system sets no limit a process could raise (Windows).
    std::uint64_t softLimit = 0;
    std::uint64_t hardLimit = 0;
    // Open now; 0 when the system cannot say.
    std::uint64_t open = 0;
};

DescriptorUse CurrentDescriptorUse();

// Raises the soft limit to the hard one, as servers do at start. Returns the limit before and
// leaves `after` with the use afterwards; a refusal leaves the limit as it was.
std::uint64_t RaiseDescriptorLimit(DescriptorUse& after);

// Whether a system or socket error number says that no descriptor was free (EMFILE, ENFILE;
// WSAEMFILE, WSAENOBUFS).
bool IsDescriptorLimitError(int error);

// What people are told beside the system's text for such an error: which limit, how many are
// in use, how to raise it. Starts with DescriptorLimitWords, so that a message can be told by it.
std::wstring DescriptorLimitText(int error);
constexpr const wchar_t* DescriptorLimitWords = L"descriptor limit reached";
bool MentionsDescriptorLimit(const std::wstring& message);

} // namespace quor::common
