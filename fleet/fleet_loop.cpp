#include "fleet/fleet_loop.h"

#include "common/exception.h"
#include "common/fault.h"
#include "fleet/usb_status.h"
#include "lcl/device_exchange_timing.h"

#include <algorithm>
#include <cerrno>

namespace quor::fleet {
namespace {

using common::Fault;
using common::FaultKind;
using common::FaultStep;
using std::chrono::milliseconds;

// A single status call waits this long for the printer's lock.
constexpr milliseconds LockTimeout{lcl::ExchangeLockTimeoutMs};
// A busy printer is tried again after these pauses, doubling, within its lock time-out.
constexpr milliseconds FirstLockPause{50};
constexpr milliseconds LongestLockPause{1000};
// With nothing in flight to free a descriptor, a poll that found none looks again this often.
constexpr milliseconds DescriptorPause{50};
// A looked-up route is asked again after a failed poll and at least this often.
constexpr std::chrono::seconds RouteLifetime{60};
// No wait is longer, so that a clock change or a lost wake-up costs at most this.
constexpr std::uint32_t LongestWaitMs = 1000;

} // namespace

FleetLoop::FleetLoop(const FleetOptions& options)
    : options(options), budget(options.maxInFlight), backend(MakeIoBackend(options.backend)),
      handOver(*backend), exchange(*backend, budget, *this), pool(options.poolThreads)
{
}

FleetLoop::~FleetLoop() = default;

TargetId FleetLoop::Add(const Target& target)
{
    if (target.interval <= milliseconds(0)) {
        throw InvalidTarget("a printer's interval must be at least 1 ms");
    }
    FixedRoute(target); // raises InvalidTarget for a target that names no printer
    return handOver.Add(target);
}

void FleetLoop::PrepareLocks()
{
    std::uint64_t room = budget.LockRoom(targets.size(), LockAttempt::PreparedDescriptors);
    for (auto& target : targets) {
        if (room == 0) {
            return;
        }
        if (!target->lockPrepared && !target->removed && target->route &&
            target->route->kind == PrinterRoute::Kind::Network) {
            LockAttempt::Prepare(target->route->printer);
            target->lockPrepared = true;
            --room;
        }
    }
}

void FleetLoop::TakeHandOvers(bool force)
{
    HandOver::Batch batch;
    if (!handOver.Take(batch, force)) {
        return;
    }
    const Clock::time_point now = Clock::now();
    for (auto& [id, config] : batch.added) {
        const std::size_t index = targets.size();
        targets.push_back(std::make_unique<FleetTarget>(exchange, index, id, std::move(config)));
        FleetTarget& target = *targets.back();
        target.route = FixedRoute(target.config);
        target.routeFixed = target.route.has_value();
        indexOf.emplace(id, index);
        // A printer added while Run runs is polled at once; a round leaves it for the next one.
        if (mode == Mode::Continuous && !stopping && !starting) {
            StartPoll(target, now);
        }
    }
    for (const TargetId id : batch.removed) {
        const auto found = indexOf.find(id);
        if (found == indexOf.end()) {
            continue;
        }
        FleetTarget& target = *targets[found->second];
        indexOf.erase(found);
        handOver.Gone();
        target.removed = true;
        if (target.inRound) {
            target.inRound = false;
            --roundLeft;
        }
        if (target.Exchanging()) {
            exchange.Cancel(target, {}, true);
        } else {
            // A pool job or timer of this poll is dropped by its number when it comes.
            ++target.poll;
            target.lock.Release();
            target.phase = Phase::Idle;
        }
    }
    for (PoolResult& result : batch.results) {
        TakePoolResult(result);
    }
    if (mode == Mode::Continuous) {
        pollNow.insert(pollNow.end(), batch.pollNow.begin(), batch.pollNow.end());
        if (!stopping && !starting) {
            StartPollsAskedFor(now);
        }
    }
}

void FleetLoop::StartPollsAskedFor(Clock::time_point now)
{
    for (const TargetId id : pollNow) {
        const auto found = indexOf.find(id);
        if (found == indexOf.end()) {
            continue;
        }
        FleetTarget& target = *targets[found->second];
        // A poll of it in flight or waiting answers; an idle one is polled now, its regular
        // times left as they are.
        if (target.phase == Phase::Idle && !target.removed) {
            StartPoll(target, now, true);
        }
    }
    pollNow.clear();
}

void FleetLoop::PollRound(milliseconds timeLimit, const ResultCallback& onResult)
{
    Loop(Mode::Round, timeLimit, onResult);
}

void FleetLoop::Run(const ResultCallback& onResult)
{
    Loop(Mode::Continuous, milliseconds(0), onResult);
}

void FleetLoop::Loop(Mode chosen, milliseconds timeLimit, const ResultCallback& onResult)
{
    if (running.exchange(true)) {
        throw std::logic_error("the fleet runs already (one Run or PollRound at a time)");
    }
    struct Finally {
        FleetLoop& loop;
        ~Finally()
        {
            loop.callback = nullptr;
            loop.stopping = false;
            loop.pollNow.clear();
            loop.handOver.ClearStop();
            loop.running.store(false);
        }
    } finally{*this};
    callback = &onResult;
    mode = chosen;
    stopping = false;
    const Clock::time_point roundEnd = Clock::now() + timeLimit;
    // New printers first, so that a round has them all and a run spreads them all.
    starting = true;
    TakeHandOvers(true);
    starting = false;
    PrepareLocks();
    budget.Measure();
    if (mode == Mode::Round) {
        StartRound();
    } else {
        SpreadFirstPolls();
        StartPollsAskedFor(Clock::now());
    }
    try {
        Turn(roundEnd, timeLimit);
    } catch (...) {
        // A callback that raised ends the loop; its exchanges are closed and their locks given
        // back before the error goes on.
        callback = nullptr;
        StopAll();
        while (budget.InFlight() > 0) {
            backend->Wait(LongestWaitMs);
        }
        throw;
    }
}

void FleetLoop::Turn(Clock::time_point roundEnd, milliseconds timeLimit)
{
    bool expired = false;
    for (;;) {
        if (handOver.StopRequested() && !stopping) {
            StopAll();
        }
        TakeHandOvers();
        const Clock::time_point now = Clock::now();
        RunTimers(now);
        StartWaiting(now);
        if (stopping && budget.InFlight() == 0) {
            return;
        }
        if (mode == Mode::Round && !stopping) {
            if (roundLeft == 0 && budget.InFlight() == 0) {
                return;
            }
            if (now >= roundEnd && !expired) {
                expired = true;
                ExpireRound(timeLimit);
                continue;
            }
        }
        backend->Wait(WaitTime(Clock::now(), expired ? Clock::time_point::max() : roundEnd));
    }
}

void FleetLoop::StartRound()
{
    const Clock::time_point now = Clock::now();
    roundLeft = 0;
    for (auto& target : targets) {
        if (target->removed) {
            continue;
        }
        target->inRound = true;
        ++roundLeft;
        // A poll still running from an earlier round (a USB exchange on the pool) gives this
        // round's result.
        if (target->phase == Phase::Idle) {
            StartPoll(*target, now);
        }
    }
}

void FleetLoop::SpreadFirstPolls()
{
    // Over one interval: thousands of connects in the same millisecond would only wait for each
    // other.
    const Clock::time_point start = Clock::now();
    std::size_t position = 0;
    const std::size_t count = std::max<std::size_t>(indexOf.size(), 1);
    for (auto& target : targets) {
        if (!target->removed && target->phase == Phase::Idle) {
            const auto offset = target->config.interval * position++ / count;
            target->nextDue = start + offset;
            SetTimer(*target, target->nextDue);
        }
    }
}

void FleetLoop::ExpireRound(milliseconds limit)
{
    const native::Failure reason =
        native::FailureOf(Fault{FaultStep::None, FaultKind::RoundTimeLimit, 0, 0, 0,
                                static_cast<std::uint32_t>(limit.count())});
    for (auto& target : targets) {
        if (!target->inRound) {
            continue;
        }
        if (target->Exchanging()) {
            // Reported once its connection is closed and its lock given back.
            exchange.Cancel(*target, reason, false);
        } else {
            Finish(*target, reason);
        }
    }
    waiting.clear();
}

void FleetLoop::StopAll()
{
    stopping = true;
    waiting.clear();
    for (auto& target : targets) {
        target->inRound = false;
        if (target->Exchanging()) {
            exchange.Cancel(*target, {}, true);
        } else if (target->phase == Phase::WaitingLock || target->phase == Phase::WaitingSlot) {
            target->lock.Release();
            ++target->poll;
            target->phase = Phase::Idle;
        } else if (target->phase == Phase::Idle) {
            ++target->timer;
        }
        // A pool job goes on; its result is taken by the next Run or round.
    }
    roundLeft = 0;
}

std::uint32_t FleetLoop::WaitTime(Clock::time_point now, Clock::time_point roundEnd) const
{
    if (!waiting.empty() && budget.HasRoom()) {
        return 0;
    }
    Clock::time_point until = now + milliseconds(LongestWaitMs);
    if (const auto next = timers.Next()) {
        until = std::min(until, *next);
    }
    if (mode == Mode::Round) {
        until = std::min(until, roundEnd);
    }
    if (until <= now) {
        return 0;
    }
    // Rounded up, so that the loop does not wake a little early and turn idly.
    return static_cast<std::uint32_t>(std::chrono::ceil<milliseconds>(until - now).count());
}

void FleetLoop::SetTimer(FleetTarget& target, Clock::time_point at)
{
    timers.Set(target.index, ++target.timer, at);
}

void FleetLoop::RunTimers(Clock::time_point now)
{
    timers.RunDue(now, [&](std::size_t index, std::uint64_t serial) {
        FleetTarget& target = *targets[index];
        if (serial == target.timer && !target.removed) {
            OnTimer(target, now);
        }
    });
}

void FleetLoop::OnTimer(FleetTarget& target, Clock::time_point now)
{
    switch (target.phase) {
    case Phase::Idle:
        if (mode == Mode::Continuous && !stopping) {
            StartPoll(target, target.nextDue);
        }
        break;
    case Phase::WaitingLock:
        if (target.route->kind == PrinterRoute::Kind::Usb) {
            PostUsbExchange(target);
            break;
        }
        target.phase = Phase::WaitingSlot;
        TryStart(target, now);
        break;
    case Phase::WaitingSlot:
        // Nothing in flight freed a descriptor; look again.
        waiting.push_front(target.index);
        break;
    case Phase::Connecting:
    case Phase::Sending:
    case Phase::Receiving:
        exchange.Expire(target);
        break;
    case Phase::LookingUp:
    case Phase::OnPool:
        break;
    }
}

void FleetLoop::StartPoll(FleetTarget& target, Clock::time_point due, bool extra)
{
    ++target.poll;
    target.due = due;
    target.extraPoll = extra;
    if (extra) {
        // Its regular timer is set anew when this poll ends.
        ++target.timer;
    }
    target.lockPause = FirstLockPause;
    const bool stale = !target.routeFixed && (!target.route || target.lastFailed ||
                                              Clock::now() - target.routeAt >= RouteLifetime);
    if (stale) {
        PostLookup(target);
        return;
    }
    Proceed(target);
}

void FleetLoop::Proceed(FleetTarget& target)
{
    if (target.route->kind == PrinterRoute::Kind::Usb) {
        PostUsbExchange(target);
        return;
    }
    target.phase = Phase::WaitingSlot;
    waiting.push_back(target.index);
}

void FleetLoop::PostLookup(FleetTarget& target)
{
    target.phase = Phase::LookingUp;
    pool.Post([this, index = target.index, poll = target.poll, config = target.config] {
        PoolResult result;
        result.index = index;
        result.poll = poll;
        result.lookup = true;
        result.route = LookUpRoute(config);
        handOver.Post(std::move(result));
    });
}

void FleetLoop::PostUsbExchange(FleetTarget& target)
{
    target.phase = Phase::OnPool;
    pool.Post([this, index = target.index, poll = target.poll, printer = target.route->printer] {
        PoolResult result;
        result.index = index;
        result.poll = poll;
        result.usb = ReadUsbStatus(printer);
        handOver.Post(std::move(result));
    });
}

void FleetLoop::TakePoolResult(PoolResult& result)
{
    FleetTarget& target = *targets[result.index];
    if (result.poll != target.poll || target.removed) {
        return;
    }
    if (result.lookup) {
        if (!result.route.route) {
            Finish(target, result.route.failure);
            return;
        }
        target.route = std::move(result.route.route);
        target.routeAt = Clock::now();
        if (stopping) {
            target.phase = Phase::Idle;
            return;
        }
        Proceed(target);
        return;
    }
    switch (result.usb.outcome) {
    case UsbStatus::Outcome::Record:
        target.reply = result.usb.record;
        Finish(target, {});
        return;
    case UsbStatus::Outcome::Busy:
        if (stopping) {
            target.phase = Phase::Idle;
            return;
        }
        LockBusy(target, Clock::now());
        return;
    case UsbStatus::Outcome::Failed:
        Finish(target, std::move(result.usb.failure));
        return;
    }
}

void FleetLoop::StartWaiting(Clock::time_point now)
{
    while (budget.HasRoom() && !waiting.empty() && !stopping) {
        const std::size_t index = waiting.front();
        waiting.pop_front();
        FleetTarget& target = *targets[index];
        if (target.phase == Phase::WaitingSlot && !target.removed) {
            TryStart(target, now);
        }
    }
}

void FleetLoop::TryStart(FleetTarget& target, Clock::time_point now)
{
    try {
        switch (target.lock.Try(target.route->printer)) {
        case LockAttempt::Outcome::Held:
            break;
        case LockAttempt::Outcome::Busy:
            LockBusy(target, now);
            return;
        case LockAttempt::Outcome::NoDescriptor:
            NoDescriptor(target, now);
            return;
        }
    } catch (const common::Exception& error) {
        Finish(target, native::FailureOf(error));
        return;
    }
    native::Failure failure;
    switch (exchange.Begin(target, now, failure)) {
    case NetworkExchange::Begun::Connecting:
        return;
    case NetworkExchange::Begun::NoDescriptor:
        target.lock.Release();
        NoDescriptor(target, now);
        return;
    case NetworkExchange::Begun::Failed:
        Finish(target, failure);
        return;
    }
}

void FleetLoop::LockBusy(FleetTarget& target, Clock::time_point now)
{
    const Clock::time_point giveUp = target.due + LockTimeout;
    if (now >= giveUp) {
        Finish(target, native::FailureOf(Fault{FaultStep::None, FaultKind::Busy}));
        return;
    }
    target.phase = Phase::WaitingLock;
    SetTimer(target, std::min(giveUp, now + target.lockPause));
    target.lockPause = std::min<Clock::duration>(target.lockPause * 2, LongestLockPause);
}

void FleetLoop::NoDescriptor(FleetTarget& target, Clock::time_point now)
{
    // Fewer at once from now on: the exchanges in flight free what the next ones need.
    budget.Starved();
    if (now - target.due >= NetworkExchange::ConnectTimeout) {
        Finish(target, native::FailureOf(Fault{
                           FaultStep::Connect, FaultKind::NoDescriptorCameFree, EMFILE, 0, 0,
                           static_cast<std::uint32_t>(NetworkExchange::ConnectTimeout.count())}));
        return;
    }
    target.phase = Phase::WaitingSlot;
    if (budget.InFlight() == 0) {
        SetTimer(target, now + DescriptorPause);
    } else {
        waiting.push_front(target.index);
    }
}

void FleetLoop::Finish(FleetTarget& target, native::Failure failure)
{
    const Clock::time_point now = Clock::now();
    // The connection closes before the lock is given back, as in every exchange. A continuous
    // run hands its result out before both, so that whoever waits for it (a probe) does not
    // wait for the close too (on loopback an exchange of its own, about ten microseconds); a
    // round's caller gets it after them, since its callback may talk to the printer at once.
    const bool resultFirst = mode == Mode::Continuous;
    const auto letGo = [this, &target] {
        exchange.Close(target);
        target.lock.Release();
    };
    if (!resultFirst) {
        letGo();
    }
    const bool silent = target.silent || target.removed;
    target.silent = false;
    target.cancelling = false;
    target.phase = Phase::Idle;
    ++target.timer;
    // A pool job of this poll that is still running is dropped when it comes back.
    ++target.poll;
    if (silent) {
        if (resultFirst) {
            letGo();
        }
        return;
    }
    PollResult result;
    result.target = target.id;
    if (failure.code == ResultCode::Ok) {
        // The record as a single call's decoding takes it: one that cannot be the printer's
        // (another server on the port) is no status, its bytes kept for whoever wants them.
        result.record = target.reply;
        const std::wstring problem = native::StatusRecordProblem(
            std::vector<std::uint8_t>(target.reply.begin(), target.reply.end()));
        if (!problem.empty()) {
            failure =
                native::FailureOf(Fault{FaultStep::None, FaultKind::NotAStatusRecord}, problem);
        }
    }
    result.failure = std::move(failure);
    target.lastFailed = !result.Ok();
    result.due = target.due;
    result.finished = now;
    try {
        Deliver(target, result);
    } catch (...) {
        if (resultFirst) {
            letGo(); // a callback that raises ends the run, which releases everything
        }
        throw;
    }
    if (resultFirst) {
        letGo();
    }
    if (mode == Mode::Continuous && !stopping) {
        ScheduleNext(target, now);
    }
}

void FleetLoop::Deliver(FleetTarget& target, const PollResult& result)
{
    if (mode == Mode::Round) {
        if (!target.inRound) {
            return;
        }
        target.inRound = false;
        --roundLeft;
    }
    if (callback != nullptr && *callback) {
        (*callback)(result);
    }
}

void FleetLoop::ScheduleNext(FleetTarget& target, Clock::time_point now)
{
    // Fixed times from the first poll: a poll that took longer than the interval is followed by
    // the next regular time still ahead, never by a burst of the ones missed. A poll asked for
    // (PollNow) leaves those times as they were: the next is the regular one it found set, or
    // the first after it still ahead.
    const Clock::time_point last =
        target.extraPoll ? target.nextDue - target.config.interval : target.due;
    target.extraPoll = false;
    Clock::time_point next = last + target.config.interval;
    if (next <= now) {
        const auto behind = now - last;
        const auto periods = behind / target.config.interval + 1;
        next = last + target.config.interval * periods;
    }
    target.nextDue = next;
    SetTimer(target, next);
}

} // namespace quor::fleet
