// Reading a MaxMind DB data section where a record's names lie: the values of a map's keys in one
// pass, through pointers of every size, and broken data as missing, never read past its end.
#include "casetable.h"
#include "maxminddbfile.h"
#include "mmdbdata.h"

#include <gtest/gtest.h>

using namespace service;

namespace {

// Case rows print by their names.
using ::PrintTo;

// The text of the string that key of the map at the section's start holds; "-" where it holds none.
std::string TextOf(const MmdbData &data, std::string_view key)
{
    const std::optional<MmdbData::Value> map = data.At(0);
    if (!map)
        return "-";
    const auto [value] = data.Members(*map, std::to_array({key}));
    return value && value->type == MmdbData::Type::Utf8String ? std::string(data.Text(value)) : "-";
}

std::string MapOf(const std::vector<std::pair<std::string, MmdbValue>> &members) { return MmdbMap(members).bytes; }

// A value of a type that has no place in a record: a data cache container, an extended type.
const MmdbValue Broken{std::string("\x00\x05", 2)};

// Arrays within arrays, deeper than libmaxminddb reads.
MmdbValue Deep(int depth) { return depth == 0 ? MmdbString("bottom") : MmdbArray({Deep(depth - 1)}); }

// A map of one member, whose key may be of any type.
std::string MapOfOne(const MmdbValue &key, const MmdbValue &value)
{
    std::string map(1, '\xe1');
    map += key.bytes;
    map += value.bytes;
    return map;
}

// A map of one member at the section's start, its key a pointer to "key" right after it, its value
// a pointer in pointerBytes bytes to "far" at farAt.
std::string PointedAt(unsigned pointerBytes, std::size_t farAt)
{
    const std::size_t mapSize = 1 + 2 + 1 + pointerBytes;
    std::string section = MapOfOne(MmdbPointer(mapSize, 1), MmdbPointer(farAt, pointerBytes));
    section += MmdbString("key").bytes;
    section.resize(farAt, '\0');
    return section + MmdbString("far").bytes;
}

struct SectionCase
{
    const char *name;
    std::string section; // a map at its start
    std::string key;
    std::string text; // what the key holds, "-" for nothing
};

class DataSection : public testing::TestWithParam<SectionCase>
{
};

TEST_P(DataSection, ReadsWhatTheKeyHolds)
{
    // A copy of the section's own, so that a read past its end is one past an allocation.
    const std::string section = GetParam().section;
    EXPECT_EQ(TextOf(MmdbData(section), GetParam().key), GetParam().text);
}

const MmdbValue Nested =
    MmdbMap({{"names", MmdbMap({{"en", MmdbString("x")}, {"list", MmdbArray({MmdbDouble(1), MmdbBoolean(true)})}})}});

INSTANTIATE_TEST_SUITE_P(
    MmdbData, DataSection,
    testing::Values(
        SectionCase{"KeyAfterNestedValues", MapOf({{"a", Nested}, {"b", MmdbUint64(1)}, {"key", MmdbString("v")}}),
                    "key", "v"},
        SectionCase{"MissingKey", MapOf({{"a", Nested}, {"b", MmdbString("v")}}), "key", "-"},
        SectionCase{"ValueOfAnotherType", MapOf({{"key", MmdbUint32(5)}}), "key", "-"},
        SectionCase{"FirstOfTwoKeys", MapOf({{"key", MmdbString("first")}, {"key", MmdbString("second")}}), "key",
                    "first"},
        SectionCase{"LongKeyAndTexts",
                    MapOf({{std::string(29, 'k'), MmdbString(std::string(300, 'a'))},
                           {"key", MmdbString(std::string(70000, 'b'))}}),
                    std::string(29, 'k'), std::string(300, 'a')},
        SectionCase{"TextOfThreeSizeBytes", MapOf({{"key", MmdbString(std::string(70000, 'b'))}}), "key",
                    std::string(70000, 'b')},
        // Pointers of every size: the key and the value lie elsewhere in the section.
        SectionCase{"OnePointerByte", PointedAt(1, 100), "key", "far"},
        SectionCase{"TwoPointerBytes", PointedAt(2, 3000), "key", "far"},
        SectionCase{"ThreePointerBytes", PointedAt(3, 530000), "key", "far"},
        SectionCase{"FourPointerBytes", PointedAt(4, 100), "key", "far"},
        // Broken data.
        // Its value points at a pointer to "far".
        SectionCase{"PointerToAPointer",
                    MapOfOne(MmdbString("key"), MmdbPointer(7, 1)) + MmdbPointer(9, 1).bytes + MmdbString("far").bytes,
                    "key", "-"},
        SectionCase{"PointerPastTheEnd", MapOf({{"key", MmdbPointer(1000, 1)}}), "key", "-"},
        SectionCase{"TextPastTheEnd", MapOf({{"key", MmdbString("value")}}).substr(0, 7), "key", "-"},
        SectionCase{"KeyAfterABrokenValue", MapOf({{"a", Broken}, {"key", MmdbString("v")}}), "key", "-"},
        SectionCase{"KeyBeforeABrokenValue", MapOf({{"key", MmdbString("v")}, {"a", Broken}}), "key", "v"},
        SectionCase{"BrokenFirstOfTwoKeys", MapOf({{"key", MmdbPointer(1000, 1)}, {"key", MmdbString("second")}}),
                    "key", "-"},
        SectionCase{"KeyAfterDataNestedTooDeep", MapOf({{"a", Deep(600)}, {"key", MmdbString("v")}}), "key", "-"},
        SectionCase{"KeyBeforeDataNestedTooDeep", MapOf({{"key", MmdbString("v")}, {"a", Deep(600)}}), "key", "v"},
        SectionCase{"MoreMembersThanTheSectionHolds", "\xe5" + MapOf({{"key", MmdbString("v")}}).substr(1), "key", "v"},
        SectionCase{"KeyThatIsNoText", MapOfOne(MmdbUint16(1), MmdbString("v")), "1", "-"},
        SectionCase{"NotAMap", MmdbArray({MmdbString("key"), MmdbString("v")}).bytes, "key", "-"}),
    CaseName<SectionCase>);

struct WalkCase
{
    const char *name;
    std::string section; // a map at its start, of one byte's head
    std::string key;
    std::size_t walked; // the bytes that looking key up walks over
};

class DataWalk : public testing::TestWithParam<WalkCase>
{
};

TEST_P(DataWalk, CountsTheBytesThatAReadWalksOver)
{
    const std::string section = GetParam().section;
    std::uint64_t walked = 0;
    TextOf(MmdbData(section, walked), GetParam().key);
    EXPECT_EQ(walked, GetParam().walked);
}

// The bytes of a member of the map Nested is the value of.
const std::size_t NestedMember = MmdbString("a").bytes.size() + Nested.bytes.size();

// A map of a member that holds Nested, then one whose key is the number 1 in place of the text "1".
std::string NumberKeyAfterNested()
{
    std::string section = MapOf({{"a", Nested}, {"1", MmdbString("v")}});
    return section.replace(1 + NestedMember, MmdbString("1").bytes.size(), MmdbUint16(1).bytes);
}

INSTANTIATE_TEST_SUITE_P(MmdbData, DataWalk,
                         testing::Values(
                             // Found first: the map is left there, the key's own value not walked over.
                             WalkCase{"KeyFirst", MapOf({{"key", Nested}, {"a", Nested}}), "key", 0},
                             WalkCase{"KeyAfterANestedValue", MapOf({{"a", Nested}, {"key", Nested}}), "key",
                                      NestedMember},
                             WalkCase{"MissingKey", MapOf({{"a", Nested}, {"b", Nested}}), "key", 2 * NestedMember},
                             // Walked up to where it fails, or it may have been: the section's end.
                             WalkCase{"KeyThatIsNoText", NumberKeyAfterNested(), "1", NestedMember},
                             WalkCase{"ValueNestedTooDeep", MapOf({{"a", Deep(600)}, {"key", MmdbString("v")}}), "key",
                                      MapOf({{"a", Deep(600)}, {"key", MmdbString("v")}}).size() - 1}),
                         CaseName<WalkCase>);

struct NumberCase
{
    const char *name;
    MmdbValue value;
    std::optional<std::uint32_t> number;
};

class DataNumber : public testing::TestWithParam<NumberCase>
{
};

TEST_P(DataNumber, IsAnUnsignedIntegerOf32Bits)
{
    const std::string section = GetParam().value.bytes;
    const MmdbData data(section);
    EXPECT_EQ(data.Uint32(data.At(0)), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(MmdbData, DataNumber,
                         testing::Values(NumberCase{"Uint16", MmdbUint16(513), 513},
                                         NumberCase{"Uint32", MmdbUint32(0xfffffffe), 0xfffffffe},
                                         NumberCase{"Uint64Below2To32", MmdbUint64(0xffffffff), 0xffffffff},
                                         NumberCase{"Uint64Above", MmdbUint64(std::uint64_t{1} << 32), std::nullopt},
                                         NumberCase{"Zero", MmdbUint32(0), 0},
                                         NumberCase{"Text", MmdbString("7"), std::nullopt},
                                         NumberCase{"Double", MmdbDouble(7), std::nullopt}),
                         CaseName<NumberCase>);

} // namespace
