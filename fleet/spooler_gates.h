#pragma once
// The questions a fleet asks each spooler about its queues' routes, paced by what the spooler
// did with the last ones. A spooler that has answered is asked a few questions at once; one
// that has not answered yet, or whose last question failed, one at a time: a single question
// is enough to learn that it is down, and a silent CUPS scheduler holds each question for its
// whole bound (10 s). While a spooler is down, every queue on it has its result at once, the
// failure of the last question (which names the spooler and what it did), and one question at a
// time, at most one a SilentPace, finds out when it is back; so many queues on one silent
// spooler cost one thread, and nobody waits for them.
//
// The gates only count and decide; the loop asks the questions (on the spooler's own pool),
// keeps the printers waiting and hands the gates every question's end. Queues are told apart by
// their index in the loop, their polls by their number.
#include "fleet/poll_result.h"

#include <cstddef>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quor::fleet {

class SpoolerGates {
public:
    // Questions to a spooler that answers, at once.
    static constexpr std::size_t AnsweringAtOnce = 4;
    // A spooler whose last question failed is asked again no sooner than this after it.
    static constexpr std::chrono::milliseconds SilentPace{1000};

    // The spooler that answers for a queue: the print server a Windows connection names
    // ("\\SERVER\QUEUE"), else this machine's (the spooler, or the CUPS scheduler the settings
    // name). A CUPS queue name holds no backslash.
    static std::wstring SpoolerOf(const std::wstring& queueName);

    struct Admission {
        enum class Kind {
            Ask,      // ask the question now; it counts as in flight
            Wait,     // wait until the gate lets it (Ended hands it back)
            Answered, // the spooler is down: `failure` is the poll's result
        };
        Kind kind = Kind::Ask;
        native::Failure failure;
        // With Answered: ask this queue's question all the same (it counts as in flight), in the
        // background, to learn whether the spooler is back.
        bool probe = false;
    };

    // A queue's poll wants its route.
    Admission Admit(const std::wstring& spooler, std::size_t target, std::uint64_t poll,
                    Clock::time_point now);
    // Whether the spooler is down: its queues' polls have the last failure at once.
    bool Down(const std::wstring& spooler, native::Failure& failure) const;

    struct Release {
        // Queues that may ask now (each counted in flight).
        std::vector<std::size_t> ask;
        // Queues whose polls have `failure` as their result.
        std::vector<std::size_t> answered;
        native::Failure failure;
    };
    // A question to the spooler ended with this outcome (Ok with a route, or why there is none).
    // stillWaiting(target, poll) says whether a waiting queue's poll still wants its route.
    Release Ended(const std::wstring& spooler, const native::Failure& outcome,
                  Clock::time_point now,
                  const std::function<bool(std::size_t, std::uint64_t)>& stillWaiting);
    // Forgets the queues waiting (a run or round ends); the questions in flight stay counted.
    void DropWaiting();

private:
    enum class State { NotYetAsked, Answering, Down };

    struct Waiting {
        std::size_t target;
        std::uint64_t poll;
    };

    struct Gate {
        State state = State::NotYetAsked;
        std::size_t inFlight = 0;
        native::Failure lastFailure;
        Clock::time_point failedAt{};
        std::deque<Waiting> waiting;

        std::size_t AtOnce() const { return state == State::Answering ? AnsweringAtOnce : 1; }
    };

    std::map<std::wstring, Gate> gates;
};

} // namespace quor::fleet
