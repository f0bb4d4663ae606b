/*
 * Checks how lookup input is recognised and how answers are written out: as terminal lines,
 * tab-separated lines, bracketed facts and JSON lines. FactsOf builds a service answer and has it
 * parsed, and the tests pass the resulting facts to the line writers; JSON lines are read back
 * with RapidJSON through Members. The last tests run RunInInputOrder with several job counts and
 * check the order of the results, the number of inputs worked on at once, and how far reading may
 * run ahead.
 */
#include "addresstext.h"
#include "casetable.h"
#include "inputorder.h"
#include "locationanswer.h"
#include "lookuplines.h"

#include <rapidjson/document.h>
#include <rapidjson/encodings.h>
#include <rapidjson/stringbuffer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

using namespace lookups;

namespace {

struct AddressCase
{
    const char *name;
    std::u16string_view text;
    std::optional<std::u16string> usual; // nothing: no address
};

class UsualAddress : public testing::TestWithParam<AddressCase>
{
};

// The table has UTF-16 units that would look right if cut to one byte: U+0131 has the low byte
// 0x31, the digit 1, U+012E ends in 0x2E, a dot, and U+013A in 0x3A, a colon. None of them may
// pass for an address.
TEST_P(UsualAddress, TellsAddressesFromOtherText) { EXPECT_EQ(UsualAddressText(GetParam().text), GetParam().usual); }

// The rules themselves are ParseIpv4's and ParseIpv6's (dottedipv4_test.cpp, ipaddress_test.cpp);
// these are what UTF-16 text adds, and the one form each address is written in.
INSTANTIATE_TEST_SUITE_P(
    Table, UsualAddress,
    testing::Values(AddressCase{"Plain", u"202.96.128.86", u"202.96.128.86"},
                    AddressCase{"Highest", u"255.255.255.255", u"255.255.255.255"},
                    AddressCase{"LeadingZero", u"01.2.3.4", {}}, AddressCase{"Space", u"1.2.3.4 ", {}},
                    AddressCase{"Empty", u"", {}}, AddressCase{"FullWidthDigits", u"１.2.3.4", {}},
                    // Units whose low byte is a digit, a dot or a colon.
                    AddressCase{"WideDigit", u"\u0131.2.3.4", {}}, AddressCase{"WideDot", u"1\u012E2.3.4", {}},
                    AddressCase{"WideColon", u"2001\u013Adb8::1", {}},
                    AddressCase{"LongerThanAnyAddress", u"255.255.255.2555", {}},
                    AddressCase{"Ipv6", u"2001:4860:4860::8888", u"2001:4860:4860::8888"},
                    AddressCase{"Ipv6Spelt", u"2001:4860:4860:0:0:0:0:8888", u"2001:4860:4860::8888"},
                    AddressCase{"Ipv6Capitals", u"2001:DB8::A", u"2001:db8::a"},
                    AddressCase{"Ipv4Mapped", u"::ffff:8.8.8.8", u"::ffff:8.8.8.8"},
                    AddressCase{"Ipv4MappedCapitals", u"::FFFF:8.8.8.8", u"::ffff:8.8.8.8"},
                    AddressCase{"Ipv4MappedInHex", u"::ffff:808:808", u"::ffff:8.8.8.8"},
                    AddressCase{"Ipv6WithZone", u"fe80::1%eth0", {}}, AddressCase{"Ipv6InBrackets", u"[::1]", {}},
                    AddressCase{"Ipv6WithSpace", u" ::1", {}}),
    CaseName<AddressCase>);

// An answer whose "data" holds these texts at the shown positions, and fillers between.
ShownFacts FactsOf(const std::array<std::u16string_view, 6> &values, std::u16string_view countryId = u"CN")
{
    const std::array<std::u16string_view, 6> names{u"country", u"area", u"region", u"city", u"isp", u"ip"};
    std::u16string answer = u"{\"data\":{";
    std::size_t shown = 0;
    // The answer has 13 members. Position 1 is the country's code, positions 0, 2, 4, 6, 10 and 12
    // take the six values in turn, and the others are empty fillers named after their position,
    // such as "fd" for 3.
    for (std::size_t position = 0; position < 13; ++position) {
        if (position > 0)
            answer += u',';
        const bool isShown =
            position == 0 || position == 2 || position == 4 || position == 6 || position == 10 || position == 12;
        if (position == 1) {
            answer.append(u"\"country_id\":\"").append(countryId).append(u"\"");
        } else if (isShown) {
            // Values go in unescaped, so a caller writes JSON escapes itself: u"Net\\tCo" puts a
            // backslash and a t into the answer, and the reader makes a tab of them.
            answer.append(u"\"").append(names[shown]).append(u"\":\"").append(values[shown]).append(u"\"");
            ++shown;
        } else {
            answer.append(u"\"f").append(1, static_cast<char16_t>(u'a' + position)).append(u"\":\"\"");
        }
    }
    answer += u"}}";
    auto facts = ReadShownFacts(answer);
    EXPECT_TRUE(facts);
    return std::move(facts).Value();
}

TEST(ShownFacts, PartsMakeTheWindowText)
{
    const ShownFacts facts = FactsOf({u"中国", u"华南", u"广东省", u"广州市", u"电信", u"202.96.128.86"});
    EXPECT_EQ(facts.text, u"中国\r\n华南\r\n广东省\r\n广州市\r\n电信\r\n202.96.128.86");
    // A part after the first carries the line break before it, so the parts joined together are
    // the whole text.
    EXPECT_EQ(facts.Part(0), u"中国");
    EXPECT_EQ(facts.Part(2), u"\r\n广东省");
    EXPECT_EQ(facts.Part(5), u"\r\n202.96.128.86");
    EXPECT_EQ(TerminalLines(u"202.96.128.86", facts), u"中国\n华南\n广东省\n广州市\n电信\n202.96.128.86\n");
    // The display text drops an IPv6 address's colons; the terminal's last line is the address asked.
    const ShownFacts v6 = FactsOf({u"美国", u"", u"", u"", u"", u"2001:db8::1"});
    EXPECT_EQ(v6.Part(5), u"\r\n2001db81");
    // Facts that are empty keep their lines, so the output has six lines whatever is known.
    EXPECT_EQ(TerminalLines(u"2001:db8::1", v6), u"美国\n\n\n\n\n2001:db8::1\n");
}

TEST(TabSeparatedLine, GivesSixFieldsWhateverTheValuesHold)
{
    // A key word inside a value breaks its line in the window; the line keeps it as a space.
    const ShownFacts facts = FactsOf({u"Examplia", u"East", u"North", u"Capital city", u"Net\\tCo\\n", u"192.0.2.7"});
    // The word "city" is itself a key of the answer and turns into a line break, which leaves the
    // blank before it.
    EXPECT_EQ(facts.Part(3), u"\r\nCapital \r\n");
    EXPECT_EQ(facts.Part(4), u"\r\nNet\tCo\n");
    // Control characters become one space apiece, so the blank, the carriage return and the line
    // feed after "Capital" make three spaces.
    EXPECT_EQ(TabSeparatedLine(u"192.0.2.7", &facts), u"192.0.2.7\tExamplia\tEast\tNorth\tCapital   \tNet Co ");
    // Without facts the five tabs stay, so a reader that splits on tabs still finds six fields.
    EXPECT_EQ(TabSeparatedLine(u"1.2.3", nullptr), u"1.2.3\t\t\t\t\t");
    // A tab in the input itself would add a field, so it turns into a space as well.
    EXPECT_EQ(TabSeparatedLine(u"a\tb", nullptr), u"a b\t\t\t\t\t");
}

TEST(BracketedFacts, GiveTheFactsThatAreThereOnce)
{
    const struct
    {
        // The sixth text is the address, which the brackets leave out. A city that repeats its
        // region is given once, and with no facts at all there are no brackets and no leading
        // space.
        std::array<std::u16string_view, 6> facts;
        std::u16string_view bracketed;
    } cases[] = {
        {{u"中国", u"华南", u"广东省", u"广州市", u"电信", u"202.96.128.86"}, u" [中国 华南 广东省 广州市 电信]"},
        {{u"美国", u"", u"", u"", u"Level3", u"202.96.128.86"}, u" [美国 Level3]"},
        {{u"中国", u"", u"北京市", u"北京市", u"联通", u"202.96.128.86"}, u" [中国 北京市 联通]"},
        {{u"Examplia", u"", u"", u"", u"Net\\tCo", u"192.0.2.7"}, u" [Examplia Net Co]"},
        {{u"", u"", u"", u"", u"", u""}, u""},
    };
    for (const auto &row : cases)
        EXPECT_EQ(BracketedFacts(FactsOf(row.facts)), row.bracketed);
}

// Parses line with the reference reader and gives its members in order.
std::vector<std::pair<std::string, std::string>> Members(const std::u16string &line)
{
    rapidjson::GenericDocument<rapidjson::UTF16<char16_t>> document;
    document.Parse(line.c_str());
    EXPECT_FALSE(document.HasParseError());
    EXPECT_TRUE(document.IsObject());
    std::vector<std::pair<std::string, std::string>> members;
    // EXPECT_TRUE does not stop the function, and GetObject may not be called on anything but an
    // object.
    if (!document.IsObject())
        return members;
    const auto utf8 = [](const char16_t *text, std::size_t length) {
        rapidjson::GenericStringStream<rapidjson::UTF16<char16_t>> in(text);
        rapidjson::GenericStringBuffer<rapidjson::UTF8<>> out;
        // Transcode takes one code point at a time, which may be two UTF-16 units, and Tell counts
        // units. Going by the length instead of a terminator keeps text that follows a NUL.
        while (in.Tell() < length)
            rapidjson::Transcoder<rapidjson::UTF16<char16_t>, rapidjson::UTF8<>>::Transcode(in, out);
        return std::string(out.GetString(), out.GetSize());
    };
    for (const auto &member : document.GetObject())
        members.emplace_back(utf8(member.name.GetString(), member.name.GetStringLength()),
                             utf8(member.value.GetString(), member.value.GetStringLength()));
    return members;
}

// A service's text that would steer the terminal: erase the screen, set the title, ring, CSI as C1.
TEST(TerminalText, ControlCharactersNeverReachTheTerminal)
{
    // The escapes are decoded while the answer is read, so the facts hold the real control
    // characters. U+009B alone does what ESC followed by [ does, which is why the range above 0x7F
    // matters too.
    const ShownFacts facts = FactsOf(
        {u"\\u001b[2J", u"\\u001b]0;owned\\u0007", u"del\\u007f", u"c1\\u009b31m", u"line\\nbreak", u"1.2.3.4"});
    // Control characters turn into U+FFFD, so the remains such as "[2J" are plain text. A line
    // break inside a value becomes a space, as it would otherwise pass for the start of the next
    // fact.
    EXPECT_EQ(TerminalLines(u"1.2.3.4", facts),
              u"\uFFFD[2J\n\uFFFD]0;owned\uFFFD\ndel\uFFFD\nc1\uFFFD31m\nline break\n1.2.3.4\n");
    EXPECT_EQ(TabSeparatedLine(u"1.2.3.4", &facts),
              u"1.2.3.4\t\uFFFD[2J\t\uFFFD]0;owned\uFFFD\tdel\uFFFD\tc1\uFFFD31m\tline break");
    EXPECT_EQ(BracketedFacts(facts), u" [\uFFFD[2J \uFFFD]0;owned\uFFFD del\uFFFD c1\uFFFD31m line break]");
    // JSON can carry these characters without loss, so they are escaped here and not replaced.
    const std::u16string json = JsonFactsLine(u"1.2.3.4", facts);
    for (const std::u16string_view escaped : {u"\\u001b[2J", u"\\u0007", u"\\u007f", u"\\u009b", u"\\u000a"})
        EXPECT_NE(json.find(escaped), std::u16string::npos) << std::string(escaped.begin(), escaped.end());
    // JSON itself demands escapes below 0x20 but lets DEL and the C1 range through unescaped, so
    // those are looked for separately.
    EXPECT_TRUE(
        std::none_of(json.begin(), json.end(), [](char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }));
    // Member 0 is the address and member 1 the country. Parsing gives the ESC back.
    EXPECT_EQ(Members(json)[1], (std::pair<std::string, std::string>{"country", "\x1b[2J"}));
}

struct EchoCase
{
    const char *name;
    std::u16string_view answer;
    std::optional<std::u16string_view> address;
};

class EchoAnswer : public testing::TestWithParam<EchoCase>
{
};

TEST_P(EchoAnswer, HoldsAnAddressOrNothing)
{
    const std::optional<std::u16string> address = EchoedAddress(GetParam().answer);
    EXPECT_EQ(address.has_value(), GetParam().address.has_value());
    // An empty optional must not be dereferenced; a mismatch has been reported above.
    if (address && GetParam().address) {
        EXPECT_EQ(*address, *GetParam().address);
    }
}

// The case with a NUL passes its length of 8, since a view made from the bare literal would end at
// the NUL and hold just "::1", a good address. Blanks around an address are dropped, but anything
// else beside it spoils the answer.
INSTANTIATE_TEST_SUITE_P(
    Table, EchoAnswer,
    testing::Values(EchoCase{"Ipv4", u"203.0.113.7", u"203.0.113.7"},
                    EchoCase{"BlanksAround", u" 203.0.113.7\r\n", u"203.0.113.7"},
                    EchoCase{"Ipv6", u"2001:db8::1\n", u"2001:db8::1"},
                    EchoCase{"Ipv6WithIpv4Tail", u"::ffff:192.0.2.1", u"::ffff:192.0.2.1"},
                    EchoCase{"CutShort", u"203.0.11", std::nullopt},
                    EchoCase{"Page", u"<html>busy</html>", std::nullopt},
                    EchoCase{"TitleEscape", u"\x1b]0;owned\x07", std::nullopt},
                    EchoCase{"TwoAddresses", u"1.2.3.4 5.6.7.8", std::nullopt},
                    EchoCase{"Ipv6ZoneOrJunk", u"fe80::1%eth0", std::nullopt},
                    EchoCase{"Ipv6ThenNulAndJunk", std::u16string_view(u"::1\0junk", 8), std::nullopt},
                    EchoCase{"BlanksOnly", u" \r\n", std::nullopt}, EchoCase{"Empty", u"", std::nullopt}),
    CaseName<EchoCase>);

TEST(JsonLines, ParseMemberByMember)
{
    // The values mix quotes, backslashes and a tab, which would break the line's JSON if they were
    // copied as they are. The country's code holds a tab too, to show that it is escaped like the
    // facts.
    const ShownFacts facts = FactsOf({u"中国", u"", u"\\\"quoted\\\"", u"a\\\\b", u"tab\\there", u"1.2.3.4"}, u"C\\tN");
    const std::u16string line = JsonFactsLine(u"1.2.3.4", facts);
    EXPECT_EQ(line.find(u'\n'), std::u16string::npos);
    // The facts' members as they always were, then the country's code.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"address", "1.2.3.4"}, {"country", "中国"},       {"area", ""},          {"region", "\\quoted\\"},
        {"city", "a\\b"},       {"operator", "tab\there"}, {"country_id", "C\tN"}};
    EXPECT_EQ(Members(line), expected);

    EXPECT_EQ(
        Members(JsonFailureLine(u"1.2.3", "not an IPv4 address")),
        (std::vector<std::pair<std::string, std::string>>{{"address", "1.2.3"}, {"error", "not an IPv4 address"}}));
    // The address is written as it was given: its line break is escaped and comes back on parsing,
    // not trimmed.
    EXPECT_EQ(Members(JsonAddressLine(u"203.0.113.7\r\n")),
              (std::vector<std::pair<std::string, std::string>>{{"address", "203.0.113.7\r\n"}}));
}

// Inputs 0 to count - 1, each worked on for a random while, must come out in order, once each.
TEST(InputOrder, KeepsTheOrderOfTheInputs)
{
    for (const unsigned jobs : {1u, 4u, 16u}) {
        constexpr int count = 300;
        // A plain int, like the vector of results below: the test counts on inputs being asked
        // for, and results written, by one thread at a time.
        int nextInput = 0;
        std::atomic<int> running = 0;
        std::atomic<int> mostRunning = 0;
        std::vector<int> written;
        RunInInputOrder<int, int>(
            jobs, [&]() -> std::optional<int> { return nextInput < count ? std::optional(nextInput++) : std::nullopt; },
            [&](const int &input) {
                const int now = ++running;
                // Raises the maximum without a lock. A failed exchange loads the current value
                // into most, so the loop ends once this thread has stored its count or another has
                // stored one at least as high.
                for (int most = mostRunning; now > most && !mostRunning.compare_exchange_weak(most, now);) {
                }
                // Seeded with the input, so the waits of 0 to 1999 microseconds are the same in
                // each run. They differ from input to input, so with several jobs later inputs can
                // finish before earlier ones.
                std::mt19937 random(static_cast<unsigned>(input));
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
                --running;
                return input;
            },
            [&](int &result) { written.push_back(result); });
        ASSERT_EQ(written.size(), std::size_t(count)) << jobs << " jobs";
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(written[std::size_t(i)], i) << jobs << " jobs";
        // Only the upper limit is checked, since a busy machine may never have all jobs at work at
        // once.
        EXPECT_LE(mostRunning.load(), int(jobs));
    }
}

// While next() waits for an input, the results before it are written and caughtUp tells so: a list
// read from a pipe that moves slowly shows each answer as soon as it is known.
TEST(InputOrder, WritesWhileTheInputWaits)
{
    for (const unsigned jobs : {1u, 4u}) {
        std::mutex mutex;
        std::condition_variable changed;
        bool firstWritten = false;
        bool caughtUpAfterFirst = false;
        int nextInput = 0;
        RunInInputOrder<int, int>(
            jobs,
            [&]() -> std::optional<int> {
                // Asked for the second input, this holds it back until the first result has been
                // written and caughtUp has been called. If results waited for further input,
                // neither side could go on and the wait would time out.
                if (nextInput == 1) {
                    // The wait releases the mutex, which the two callbacks below need. The
                    // condition is checked before waiting too, so a notice given earlier is not
                    // missed.
                    std::unique_lock lock(mutex);
                    // Far longer than writing one result takes, on any machine.
                    EXPECT_TRUE(changed.wait_for(lock, std::chrono::minutes(1), [&] { return caughtUpAfterFirst; }))
                        << jobs << " jobs: the first result waited for the second input";
                }
                return nextInput < 2 ? std::optional(nextInput++) : std::nullopt;
            },
            [](const int &input) { return input; },
            [&](int &result) {
                const std::lock_guard lock(mutex);
                firstWritten = firstWritten || result == 0;
            },
            [&] {
                const std::lock_guard lock(mutex);
                // A call made before the first result is written does not count.
                if (firstWritten) {
                    caughtUpAfterFirst = true;
                    changed.notify_all();
                }
            });
        EXPECT_TRUE(caughtUpAfterFirst) << jobs << " jobs";
    }
}

// One input that takes long holds up the reading: the rest do not pile up behind it.
TEST(InputOrder, SlowInputBoundsTheResultsWaiting)
{
    constexpr unsigned jobs = 4;
    int nextInput = 0;
    std::atomic<int> mostRead = 0;
    std::atomic<bool> firstDone = false;
    RunInInputOrder<int, int>(
        jobs,
        [&]() -> std::optional<int> {
            if (nextInput == 1000)
                return std::nullopt;
            // Counts the inputs handed out while input 0 is still being worked on. Once it is done
            // the figure stays as it is, however far the reading goes on.
            if (!firstDone)
                mostRead = nextInput + 1;
            return nextInput++;
        },
        [&](const int &input) {
            if (input == 0) {
                // Long enough for the other jobs, which have nothing to do, to run through the
                // 1000 inputs if nothing held the reading back.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                firstDone = true;
            }
            return input;
        },
        [](int &) {});
    // With 4 jobs at most 17 inputs may have been read by then, far fewer than the 1000 on offer.
    EXPECT_LE(mostRead.load(), int(4 * jobs + 1));
}

} // namespace
