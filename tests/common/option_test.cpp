/*
 * Checks an optional text: being present is kept apart from being empty, reading an absent value
 * throws, and a copy holds its own text.
 */
#include "common/option.h"

#include <gtest/gtest.h>

#include <memory>

using quor::common::InvalidOperationException;
using Option = quor::common::Option<std::wstring>;

TEST(OptionTest, SomeAndNone)
{
    EXPECT_FALSE(Option::None().HasValue());
    // An empty text is still a value, so presence must not be judged by the text.
    const Option empty = Option::Some(L"");
    EXPECT_TRUE(empty.HasValue());
    EXPECT_EQ(empty.Value(), L"");
    EXPECT_EQ(Option::Some(L"Queue").Value(), L"Queue");
}

TEST(OptionTest, NoneHasNoValue)
{
    try {
        Option::None().Value();
        // Reached only if Value() returns instead of throwing.
        FAIL() << "nothing thrown";
    } catch (const InvalidOperationException& e) {
        EXPECT_EQ(e.Message(), L"Option::None has no value");
        EXPECT_EQ(e.Source(), L"Option::None");
    }
}

TEST(OptionTest, CopiesOutliveTheOriginalAndAssignmentReplaces)
{
    // Held on the heap so that it can be destroyed before the copy is read.
    auto original = std::make_unique<Option>(Option::Some(L"kept"));
    Option copy = *original;
    original.reset();
    EXPECT_EQ(copy.Value(), L"kept");

    Option later = Option::None();
    later = copy;
    EXPECT_TRUE(later.HasValue());
    EXPECT_EQ(later.Value(), L"kept");
}
