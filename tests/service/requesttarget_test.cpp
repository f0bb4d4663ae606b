/*
 * Runs QueryValue over a table of query strings, looking up "ip" in each, to pin down how names
 * are matched and percent escapes decoded.
 */
#include "casetable.h"
#include "requesttarget.h"

#include <gtest/gtest.h>

using namespace service;

namespace {

using ::PrintTo;

struct QueryCase
{
    const char *name;
    std::string_view query;
    // nullopt means the name is absent; a name without a value, as in "ip" or "ip=", gives an
    // empty string.
    std::optional<std::string> ip; // the value of "ip"
};

class QueryValueOf : public testing::TestWithParam<QueryCase>
{
};

TEST_P(QueryValueOf, DecodesWhatIsEscapedAndKeepsWhatIsNot)
{
    EXPECT_EQ(QueryValue(GetParam().query, "ip"), GetParam().ip);
}

// In "%%41" the first percent has no two hex digits after it and stays, then "%41" becomes A. The
// NUL case splits its literal because "\02" would be one octal escape, and gives the length 3
// because a plain C string would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Service, QueryValueOf,
    testing::Values(QueryCase{"Plain", "ip=202.96.128.86", "202.96.128.86"},
                    QueryCase{"AmongOthers", "x=1&ip=1.2.3.4&y=2", "1.2.3.4"},
                    QueryCase{"FirstOfTwo", "ip=1.2.3.4&ip=5.6.7.8", "1.2.3.4"},
                    QueryCase{"Escaped", "ip=%32%30%32.96.128.86", "202.96.128.86"},
                    QueryCase{"EscapedInBothCases", "ip=%e4%B8%9c", "东"}, QueryCase{"PlusStays", "ip=1+2", "1+2"},
                    QueryCase{"PercentNotHex", "ip=1%zz2", "1%zz2"},
                    QueryCase{"PercentThenOneHexDigit", "ip=1%4g", "1%4g"}, QueryCase{"PercentAtTheEnd", "ip=1%", "1%"},
                    QueryCase{"OneDigitAtTheEnd", "ip=1%4", "1%4"}, QueryCase{"PercentOfAPercent", "ip=%%41", "%A"},
                    QueryCase{"EscapedNul", "ip=1%002",
                              std::string("1\0"
                                          "2",
                                          3)},
                    QueryCase{"NoValue", "ip", ""}, QueryCase{"EmptyValue", "ip=", ""},
                    QueryCase{"NameDiffers", "ipx=1&xip=2", std::nullopt}, QueryCase{"NoQuery", "", std::nullopt}),
    CaseName<QueryCase>);

} // namespace
