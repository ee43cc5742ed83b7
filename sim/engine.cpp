#include "sim/engine.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

namespace tp7xx::sim {
namespace {

constexpr std::uint8_t Esc = 0x1B;
constexpr std::size_t HeaderLength = 14;
constexpr std::size_t ReplyPrefixLength = 6;
// Completed exchanges kept for the overlap check; a soak test's overlaps show up between
// neighbours, so a short history is enough.
constexpr std::size_t OverlapHistory = 256;

std::uint32_t U32At(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

bool IsFramedLength(std::size_t length) { return length != 0 && length % 64 == 0; }

enum class Kind {
    Incomplete,
    NotACommand,
    Status,
    EndOfExchange,
    ReadConfiguration,
    WriteConfiguration,
    ReadPbb,
    FirmwareVersion,
    NfcTag,
    Density,
    FirmwareHeader,
};

// How many bytes a command with this start needs, and which it is once they are there.
Kind Classify(const Bytes& frame)
{
    if (frame[0] != Esc)
        return Kind::NotACommand;
    if (frame.size() < 2)
        return Kind::Incomplete;
    auto need = [&](std::size_t length, Kind kind) {
        return frame.size() < length ? Kind::Incomplete : kind;
    };
    switch (frame[1]) {
    case 'A':
        return need(3, Kind::Status);
    case 'Q':
        return Kind::EndOfExchange;
    case 'V':
        return Kind::FirmwareVersion;
    case 'U':
        return Kind::NfcTag;
    case 'C':
        return need(3, Kind::Density);
    case 'R': {
        if (frame.size() < HeaderLength)
            return Kind::Incomplete;
        bool shape = frame[3] == 0x01 && frame[4] == 0x00 && frame[5] == 0xF0;
        return shape ? Kind::FirmwareHeader : Kind::NotACommand;
    }
    case 'W': {
        if (frame.size() < 6)
            return Kind::Incomplete;
        auto selectors = [&](std::uint8_t a, std::uint8_t b, std::uint8_t c) {
            return frame[2] == a && frame[3] == b && frame[4] == c && frame[5] == 'p';
        };
        if (selectors(0x04, 0x00, 0x00))
            return Kind::ReadConfiguration;
        if (selectors(0x04, 0x00, 0x01))
            return Kind::ReadPbb;
        if (selectors('A', 0x01, 0x00))
            return need(6 + 61, Kind::WriteConfiguration);
        return Kind::NotACommand;
    }
    default:
        return Kind::NotACommand;
    }
}

struct Interval {
    Clock::time_point first;
    Clock::time_point last;
};

struct Connection {
    enum class Mode { Command, FirmwareData, PrintData };
    std::size_t exchangeIndex = 0;
    Mode mode = Mode::Command;
    Bytes pending;       // bytes of the command being collected
    FirmwareBlock block; // the firmware block being collected
    bool skipFramingZero = false;
    Bytes printData;
    std::size_t replyBytes = 0;
    std::optional<Interval> activity;
};

} // namespace

struct Engine::Impl {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    PrinterState state;
    std::optional<NetworkConfiguration> pendingConfiguration;
    Clock::time_point pendingSince;
    std::function<Clock::time_point()> now = [] { return Clock::now(); };

    std::map<ConnectionId, Connection> connections;
    ConnectionId nextId = 1;
    std::optional<ConnectionId> defaultConnection;

    Bytes wire;
    std::vector<Bytes> exchanges;
    std::size_t completed = 0;
    std::size_t overlaps = 0;
    std::size_t endExchanges = 0;
    std::vector<Bytes> printData;
    std::vector<FirmwareBlock> firmwareBlocks;
    std::vector<std::uint8_t> densities;
    std::deque<Interval> history;
    TraceCallback trace;
    std::vector<TraceEvent> events; // collected under the lock, delivered after it

    void ApplyDueConfiguration()
    {
        if (!pendingConfiguration)
            return;
        if (now() - pendingSince < std::chrono::milliseconds(state.configurationDelayMs))
            return;
        state.networkConfiguration = *pendingConfiguration;
        pendingConfiguration.reset();
    }

    void Note(ConnectionId id, TraceEvent::Kind kind, Bytes frame = {}, std::string meaning = {},
              std::size_t replyLength = 0)
    {
        if (trace)
            events.push_back({kind, id, std::move(frame), std::move(meaning), replyLength});
    }

    void Touch(Connection& connection)
    {
        auto time = now();
        if (!connection.activity)
            connection.activity = Interval{time, time};
        connection.activity->last = time;
    }

    StatusRecord NextStatus()
    {
        if (state.statusQueue.empty())
            return state.status;
        StatusRecord record = state.statusQueue.front();
        if (state.statusQueue.size() > 1) {
            state.statusQueue.pop_front();
        } else {
            state.status = record;
            state.statusQueue.clear();
        }
        return record;
    }

    Bytes WithPrefix(const Bytes& frame, const std::uint8_t* data, std::size_t size)
    {
        // The prefix echoes the request, which the library must skip, not take as data.
        Bytes reply(frame.begin(), frame.begin() + ReplyPrefixLength);
        reply.insert(reply.end(), data, data + size);
        return reply;
    }

    // Runs one complete command; returns its reply (before faults).
    Bytes Execute(ConnectionId id, Connection& connection, Kind kind, const Bytes& frame,
                  bool& endOfExchange)
    {
        switch (kind) {
        case Kind::Status: {
            StatusRecord record = NextStatus();
            Note(id, TraceEvent::Kind::Frame, frame,
                 "status request (argument " + std::to_string(frame[2]) + ")", record.size());
            return Bytes(record.begin(), record.end());
        }
        case Kind::EndOfExchange:
            ++endExchanges;
            endOfExchange = true;
            Note(id, TraceEvent::Kind::Frame, frame, "end of exchange");
            return {};
        case Kind::ReadConfiguration: {
            ApplyDueConfiguration();
            const auto& record = state.networkConfiguration;
            Note(id, TraceEvent::Kind::Frame, frame, "read network configuration", 67);
            return WithPrefix(frame, record.data(), record.size());
        }
        case Kind::WriteConfiguration: {
            NetworkConfiguration record;
            std::copy(frame.begin() + 6, frame.end(), record.begin());
            pendingConfiguration = record;
            pendingSince = now();
            ApplyDueConfiguration();
            Note(id, TraceEvent::Kind::Frame, frame,
                 "write network configuration (in force after " +
                     std::to_string(state.configurationDelayMs) + " ms)");
            return {};
        }
        case Kind::ReadPbb:
            Note(id, TraceEvent::Kind::Frame, frame, "read PBB configuration", 40);
            return WithPrefix(frame, state.pbbBlock.data(), state.pbbBlock.size());
        case Kind::FirmwareVersion:
            Note(id, TraceEvent::Kind::Frame, frame, "read firmware version", 48);
            return Bytes(state.firmwareVersion.begin(), state.firmwareVersion.end());
        case Kind::NfcTag:
            Note(id, TraceEvent::Kind::Frame, frame, "read NFC tag", 64);
            return Bytes(state.nfcTag.begin(), state.nfcTag.end());
        case Kind::Density:
            state.density = frame[2];
            densities.push_back(frame[2]);
            Note(id, TraceEvent::Kind::Frame, frame,
                 "set print density " + std::to_string(frame[2]));
            return {};
        case Kind::FirmwareHeader:
            StartFirmwareBlock(id, connection, frame);
            return {};
        default:
            return {};
        }
    }

    void StartFirmwareBlock(ConnectionId id, Connection& connection, const Bytes& frame)
    {
        FirmwareBlock block;
        std::copy(frame.begin(), frame.end(), block.header.begin());
        block.lengthByte = frame[2];
        block.value = U32At(&frame[6]);
        block.declaredLength = U32At(&frame[10]);
        Note(id, TraceEvent::Kind::Frame, frame,
             "firmware block header (value " + std::to_string(block.value) + ", length " +
                 std::to_string(block.declaredLength) + ", length byte " +
                 std::to_string(block.lengthByte) + ")");
        connection.block = std::move(block);
        connection.mode = Connection::Mode::FirmwareData;
        if (connection.block.declaredLength == 0)
            FinishFirmwareBlock(id, connection);
    }

    void FinishFirmwareBlock(ConnectionId id, Connection& connection)
    {
        FirmwareBlock& block = connection.block;
        Note(id, TraceEvent::Kind::Frame, block.data,
             "firmware block (" + std::to_string(block.data.size()) + " bytes)");
        connection.skipFramingZero = IsFramedLength(block.data.size());
        firmwareBlocks.push_back(std::move(block));
        connection.block = FirmwareBlock{};
        connection.mode = Connection::Mode::Command;
    }

    // Takes bytes into the firmware block being collected; returns how many it used.
    std::size_t TakeFirmwareData(ConnectionId id, Connection& connection, const std::uint8_t* data,
                                 std::size_t size)
    {
        FirmwareBlock& block = connection.block;
        std::size_t missing = block.declaredLength - block.data.size();
        std::size_t used = std::min(missing, size);
        block.data.insert(block.data.end(), data, data + used);
        if (block.data.size() == block.declaredLength)
            FinishFirmwareBlock(id, connection);
        return used;
    }

    void Parse(ConnectionId id, Connection& connection, const std::uint8_t* data, std::size_t size,
               Bytes& reply, bool& endOfExchange)
    {
        std::size_t pos = 0;
        while (pos < size) {
            if (connection.mode == Connection::Mode::PrintData) {
                connection.printData.insert(connection.printData.end(), data + pos, data + size);
                return;
            }
            if (connection.mode == Connection::Mode::FirmwareData) {
                pos += TakeFirmwareData(id, connection, data + pos, size - pos);
                continue;
            }
            std::uint8_t byte = data[pos++];
            if (connection.skipFramingZero) {
                connection.skipFramingZero = false;
                if (byte == 0x00)
                    continue;
            }
            connection.pending.push_back(byte);
            Kind kind = Classify(connection.pending);
            if (kind == Kind::Incomplete)
                continue;
            if (kind == Kind::NotACommand) {
                connection.mode = Connection::Mode::PrintData;
                connection.printData = std::move(connection.pending);
                connection.pending.clear();
                continue;
            }
            Bytes frame = std::move(connection.pending);
            connection.pending.clear();
            Bytes answer = Execute(id, connection, kind, frame, endOfExchange);
            reply.insert(reply.end(), answer.begin(), answer.end());
        }
    }

    // Print data followed by 1B 51 as the last bytes that have arrived: the end of exchange
    // the library sends behind its data.
    static bool PrintDataEnded(const Connection& connection)
    {
        const Bytes& data = connection.printData;
        return connection.mode == Connection::Mode::PrintData && data.size() >= 2 &&
               data[data.size() - 2] == Esc && data.back() == 'Q';
    }

    void FinishPrintData(ConnectionId id, Connection& connection)
    {
        Bytes& data = connection.printData;
        bool ended = PrintDataEnded(connection);
        if (ended)
            data.resize(data.size() - 2);
        if (data.size() > 1 && IsFramedLength(data.size() - 1) && data.back() == 0x00)
            data.pop_back();
        if (!data.empty()) {
            Note(id, TraceEvent::Kind::Frame, data,
                 "print data (" + std::to_string(data.size()) + " bytes)");
            printData.push_back(std::move(data));
        }
        if (ended) {
            ++endExchanges;
            Note(id, TraceEvent::Kind::Frame, Bytes{Esc, 'Q'}, "end of exchange");
        }
        data.clear();
        connection.mode = Connection::Mode::Command;
    }

    void FinishConnection(ConnectionId id, Connection& connection)
    {
        if (connection.mode == Connection::Mode::PrintData)
            FinishPrintData(id, connection);
        if (connection.mode == Connection::Mode::FirmwareData) {
            // Cut short: keep what arrived, so a test sees the shortfall.
            firmwareBlocks.push_back(std::move(connection.block));
        }
        if (!connection.pending.empty())
            Note(id, TraceEvent::Kind::Frame, connection.pending, "incomplete frame");
        if (connection.activity)
            CountOverlaps(*connection.activity);
    }

    void CountOverlaps(const Interval& interval)
    {
        for (const Interval& other : history) {
            if (std::max(other.first, interval.first) <= std::min(other.last, interval.last))
                ++overlaps;
        }
        history.push_back(interval);
        if (history.size() > OverlapHistory)
            history.pop_front();
    }

    // Faults change each command's reply, then the connection's total.
    Reply ApplyFaults(Connection& connection, Bytes bytes, bool endOfExchange)
    {
        const Faults& faults = state.faults;
        Reply reply;
        reply.endOfExchange = endOfExchange;
        if (faults.neverAnswer || bytes.empty())
            return reply;
        if (faults.garbage)
            for (auto& byte : bytes)
                byte = static_cast<std::uint8_t>(~byte);
        if (faults.shortReply)
            bytes.resize(bytes.size() / 2);
        // A reset without a limit comes before the first reply byte.
        const std::optional<std::size_t> limit =
            faults.closeAfterReplyBytes
                ? faults.closeAfterReplyBytes
                : (faults.reset ? std::optional<std::size_t>(0) : std::nullopt);
        if (limit) {
            std::size_t room = *limit > connection.replyBytes ? *limit - connection.replyBytes : 0;
            if (bytes.size() >= room) {
                bytes.resize(room);
                reply.close = true;
                reply.reset = faults.reset;
            }
        }
        connection.replyBytes += bytes.size();
        reply.bytes = std::move(bytes);
        reply.delayMs = faults.replyDelayMs;
        reply.dripIntervalMs = faults.dripIntervalMs;
        return reply;
    }

    void Deliver(std::unique_lock<std::mutex>& lock)
    {
        if (events.empty())
            return;
        std::vector<TraceEvent> ready;
        ready.swap(events);
        TraceCallback callback = trace;
        lock.unlock();
        for (const auto& event : ready)
            callback(event);
    }
};

Engine::Engine(PrinterState state) : impl(std::make_unique<Impl>())
{
    impl->state = std::move(state);
}
Engine::~Engine() = default;

PrinterState Engine::State() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->ApplyDueConfiguration();
    return impl->state;
}

void Engine::SetState(const PrinterState& state)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->state = state;
    impl->pendingConfiguration.reset();
}

void Engine::SetPrintState(PrintState state)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->state.statusQueue.clear();
    impl->state.SetPrintState(state);
}

void Engine::SetStatus(const StatusRecord& record)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->state.statusQueue.clear();
    impl->state.status = record;
}

void Engine::QueueStatus(const std::vector<StatusRecord>& records)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->state.statusQueue.assign(records.begin(), records.end());
}

void Engine::SetNetworkConfiguration(const NetworkConfiguration& record)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->state.networkConfiguration = record;
    impl->pendingConfiguration.reset();
}

void Engine::SetConfigurationDelayMs(std::uint32_t delayMs)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->state.configurationDelayMs = delayMs;
}

void Engine::SetFirmwareVersion(const FirmwareVersionRecord& record)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->state.firmwareVersion = record;
}

void Engine::SetPbbBlock(const PbbBlock& block)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->state.pbbBlock = block;
}

void Engine::SetNfcTag(const NfcTag& tag)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->state.nfcTag = tag;
}

void Engine::SetFaults(const Faults& faults)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->state.faults = faults;
}

NetworkConfiguration Engine::CurrentNetworkConfiguration() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->ApplyDueConfiguration();
    return impl->state.networkConfiguration;
}

std::uint8_t Engine::Density() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->state.density;
}

void Engine::SetClock(std::function<Clock::time_point()> now)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->now = std::move(now);
}

ConnectionId Engine::BeginExchange()
{
    std::unique_lock<std::mutex> lock(impl->mutex);
    ConnectionId id = impl->nextId++;
    Connection connection;
    connection.exchangeIndex = impl->exchanges.size();
    impl->exchanges.emplace_back();
    impl->connections.emplace(id, std::move(connection));
    impl->Note(id, TraceEvent::Kind::Begin);
    impl->Deliver(lock);
    return id;
}

Reply Engine::Feed(ConnectionId id, const std::uint8_t* data, std::size_t size)
{
    std::unique_lock<std::mutex> lock(impl->mutex);
    auto found = impl->connections.find(id);
    if (found == impl->connections.end() || size == 0)
        return {};
    Connection& connection = found->second;
    impl->wire.insert(impl->wire.end(), data, data + size);
    Bytes& exchange = impl->exchanges[connection.exchangeIndex];
    exchange.insert(exchange.end(), data, data + size);
    impl->Touch(connection);
    Bytes bytes;
    bool endOfExchange = false;
    impl->Parse(id, connection, data, size, bytes, endOfExchange);
    if (impl->PrintDataEnded(connection)) {
        impl->FinishPrintData(id, connection);
        endOfExchange = true;
    }
    Reply reply = impl->ApplyFaults(connection, std::move(bytes), endOfExchange);
    impl->Touch(connection);
    impl->Deliver(lock);
    return reply;
}

void Engine::EndExchange(ConnectionId id)
{
    std::unique_lock<std::mutex> lock(impl->mutex);
    auto found = impl->connections.find(id);
    if (found == impl->connections.end())
        return;
    impl->FinishConnection(id, found->second);
    impl->connections.erase(found);
    if (impl->defaultConnection == id)
        impl->defaultConnection.reset();
    ++impl->completed;
    impl->Note(id, TraceEvent::Kind::End);
    impl->changed.notify_all();
    impl->Deliver(lock);
}

bool Engine::AwaitEarlierExchanges(ConnectionId id, std::chrono::milliseconds grace) const
{
    std::unique_lock<std::mutex> lock(impl->mutex);
    return impl->changed.wait_for(lock, grace, [&] {
        return impl->connections.empty() || impl->connections.begin()->first >= id;
    });
}

Reply Engine::Feed(const std::uint8_t* data, std::size_t size)
{
    ConnectionId id;
    {
        std::lock_guard<std::mutex> lock(impl->mutex);
        id = impl->defaultConnection.value_or(0);
    }
    if (id == 0) {
        id = BeginExchange();
        std::lock_guard<std::mutex> lock(impl->mutex);
        impl->defaultConnection = id;
    }
    return Feed(id, data, size);
}

void Engine::EndDefaultExchange()
{
    ConnectionId id;
    {
        std::lock_guard<std::mutex> lock(impl->mutex);
        if (!impl->defaultConnection)
            return;
        id = *impl->defaultConnection;
    }
    EndExchange(id);
}

Bytes Engine::WireLog() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->wire;
}

std::vector<Bytes> Engine::Exchanges() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->exchanges;
}

std::size_t Engine::ExchangeCount() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->exchanges.size();
}

std::size_t Engine::CompletedExchangeCount() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->completed;
}

std::size_t Engine::OverlapCount() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->overlaps;
}

std::size_t Engine::EndExchangeCount() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->endExchanges;
}

std::vector<Bytes> Engine::PrintData() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->printData;
}

std::vector<FirmwareBlock> Engine::FirmwareBlocks() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->firmwareBlocks;
}

std::vector<std::uint8_t> Engine::DensityCommands() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->densities;
}

void Engine::ClearLog()
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->wire.clear();
    // Open connections keep their slot so later bytes still have somewhere to go.
    std::vector<Bytes> open;
    for (auto& [id, connection] : impl->connections) {
        connection.exchangeIndex = open.size();
        open.emplace_back();
    }
    impl->exchanges = std::move(open);
    impl->completed = 0;
    impl->overlaps = 0;
    impl->endExchanges = 0;
    impl->printData.clear();
    impl->firmwareBlocks.clear();
    impl->densities.clear();
    impl->history.clear();
}

bool Engine::WaitForCompletedExchanges(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(impl->mutex);
    return impl->changed.wait_for(lock, timeout, [&] { return impl->completed >= count; });
}

void Engine::SetTrace(TraceCallback callback)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->trace = std::move(callback);
}

} // namespace tp7xx::sim
