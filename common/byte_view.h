#pragma once
// Bytes someone else owns, seen as a pointer and a count: how a block of print data travels from
// whoever holds it (a file read into memory the tool did not fill first, a C caller's own
// buffer) through the device classes to the transport without a copy. It owns nothing; the
// bytes must outlive it, as a vector's must outlive a reference to it.
#include <cstdint>
#include <vector>

namespace quor::common {

class ByteView {
public:
    ByteView() = default;
    ByteView(const std::uint8_t* data, std::uint64_t size) : bytes(data), count(size) {}
    // A view of the vector's bytes as they are now. Implicit, so that whatever takes a view
    // takes a vector too.
    ByteView(const std::vector<std::uint8_t>& bytes) : bytes(bytes.data()), count(bytes.size()) {}

    const std::uint8_t* data() const { return bytes; }
    std::uint64_t size() const { return count; }
    bool empty() const { return count == 0; }
    const std::uint8_t* begin() const { return bytes; }
    const std::uint8_t* end() const { return bytes + count; }

    // The same bytes: the same memory, not merely equal contents.
    bool SameBytes(ByteView other) const { return bytes == other.bytes && count == other.count; }

private:
    const std::uint8_t* bytes = nullptr;
    std::uint64_t count = 0;
};

} // namespace quor::common
