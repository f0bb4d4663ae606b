// The value-or-failure type that loading, reloading and option parsing give back.
#include "result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

using quellory::Failure;
using quellory::Result;

namespace {

struct Base
{
    virtual ~Base() = default;
    virtual int Kind() const { return 0; }
};

struct Derived : Base
{
    int Kind() const override { return 1; }
};

Result<std::unique_ptr<Derived>> MadeDerived(bool fail)
{
    if (fail)
        return Failure{"the file is empty"};
    return std::make_unique<Derived>();
}

} // namespace

// A string value and a failure's string are told apart by their types, never by position.
TEST(Result, TellsAStringValueFromAFailure)
{
    const Result<std::string> value(std::string("bytes"));
    ASSERT_TRUE(value.HasValue());
    EXPECT_EQ(*value, "bytes");
    EXPECT_THROW((void)value.Why(), std::bad_variant_access);

    const Result<std::string> failure(Failure{"not a regular file"});
    ASSERT_FALSE(failure);
    EXPECT_EQ(failure.Why(), "not a regular file");
    EXPECT_THROW((void)failure.Value(), std::bad_variant_access);
}

TEST(Result, ConvertsAValueOrCarriesTheFailure)
{
    const Result<std::unique_ptr<const Base>> converted = MadeDerived(false);
    ASSERT_TRUE(converted);
    EXPECT_EQ((*converted)->Kind(), 1);

    const Result<std::unique_ptr<const Base>> failed = MadeDerived(true);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.Why(), "the file is empty");
}

TEST(Result, OfNothingTellsDoneFromFailed)
{
    EXPECT_TRUE(Result<void>());
    const Result<void> failed(Failure{"the reload failed"});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.Why(), "the reload failed");
    EXPECT_THROW((void)Result<void>().Why(), std::bad_optional_access);
}

// A typed reason rides in the result as it is, for a caller that tells reasons apart.
TEST(Result, CarriesATypedReason)
{
    enum class Refusal { TooLarge, TooOld };
    const Result<std::string, Refusal> refused(Refusal::TooOld);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.Error(), Refusal::TooOld);
    const Result<void, Refusal> done;
    EXPECT_TRUE(done);
    EXPECT_THROW((void)done.Error(), std::bad_optional_access);
    Result<std::unique_ptr<Base>, Refusal> failed(Refusal::TooLarge);
    const Result<std::unique_ptr<const Base>, Refusal> converted = std::move(failed);
    ASSERT_FALSE(converted);
    EXPECT_EQ(converted.Error(), Refusal::TooLarge);
}
