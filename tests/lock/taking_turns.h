#pragma once
// Many holder processes at one printer, each taking the lock a number of rounds and checking a
// record file that every holder of the test shares (see lock_holder.cpp).
#include "lcl/lock/printer_access_synchronizer.h"
#include "lock/holder_process.h"
#include "lock/lock_names.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tp7xx::test {

// Holders that take the lock rounds times each and check a record file shared by all of them
// (see lock_holder.cpp); kind says who each is, by its number. Each must say "done 0 0": no
// round that found the printer busy for its whole wait, none that met another holder inside.
inline void TakeTurns(const std::wstring& tag, int holders, int rounds, std::uint32_t holdMs,
                      std::uint32_t waitMs, tp7xx::test::HolderKind (*kind)(int))
{
    const std::wstring name = UniqueQueueName(tag);
    const std::filesystem::path record =
        std::filesystem::temp_directory_path() /
        ("tp7xx-lock-record-" + tp7xx::test::HexOfUtf8(name).substr(0, 60));
    {
        std::FILE* file = std::fopen(record.string().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::uint64_t nobody = 0;
        std::fwrite(&nobody, sizeof nobody, 1, file);
        std::fclose(file);
    }
    std::vector<std::unique_ptr<HolderProcess>> started;
    {
        // Held while the holders start, so that they all begin together once they are up.
        quor::lcl::PrinterAccessSynchronizer gate(QueueNamed(name), 0);
        for (int i = 0; i < holders; ++i) {
            started.push_back(std::make_unique<HolderProcess>(
                name, holdMs, waitMs,
                HolderRounds{rounds, record.string(), static_cast<std::uint64_t>(i + 1), 120000},
                kind(i)));
        }
        for (const auto& holder : started) {
            ASSERT_TRUE(holder->WaitReady(std::chrono::seconds(60)));
        }
    }
    for (const auto& holder : started) {
        // "done <rounds that found the printer busy> <rounds that met another holder>"
        EXPECT_EQ(holder->ReadLine(std::chrono::seconds(120)), "done 0 0");
    }
    std::filesystem::remove(record);
}

} // namespace tp7xx::test
