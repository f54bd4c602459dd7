/*
 * Translates DL Plus content types between code and name, in both directions, from one constant
 * table. An entry's position in the table is its code, so inserting or removing an entry would
 * shift the codes of those after it; a code without a name needs a null in its place.
 * dlplus_type_name() indexes the table directly, while dlplus_type_code() searches it and then
 * falls back to reading its argument as a decimal number. Both return nothing, not an error, for
 * input they cannot translate.
 */
#include "tools/text/dlplus_names.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace korvane::tool {

namespace {

// Codes 0-63; null for the two reserved ones. 56-58 are the private class
// (no names of their own; "PRIVATE" looks up 56).
constexpr std::array<const char *, 64> kNames = {"DUMMY",
                                                 "ITEM.TITLE",
                                                 "ITEM.ALBUM",
                                                 "ITEM.TRACKNUMBER",
                                                 "ITEM.ARTIST",
                                                 "ITEM.COMPOSITION",
                                                 "ITEM.MOVEMENT",
                                                 "ITEM.CONDUCTOR",
                                                 "ITEM.COMPOSER",
                                                 "ITEM.BAND",
                                                 "ITEM.COMMENT",
                                                 "ITEM.GENRE",
                                                 "INFO.NEWS",
                                                 "INFO.NEWS.LOCAL",
                                                 "INFO.STOCKMARKET",
                                                 "INFO.SPORT",
                                                 "INFO.LOTTERY",
                                                 "INFO.HOROSCOPE",
                                                 "INFO.DAILY_DIVERSION",
                                                 "INFO.HEALTH",
                                                 "INFO.EVENT",
                                                 "INFO.SCENE",
                                                 "INFO.CINEMA",
                                                 "INFO.TV",
                                                 "INFO.DATE_TIME",
                                                 "INFO.WEATHER",
                                                 "INFO.TRAFFIC",
                                                 "INFO.ALARM",
                                                 "INFO.ADVERTISEMENT",
                                                 "INFO.URL",
                                                 "INFO.OTHER",
                                                 "STATIONNAME.SHORT",
                                                 "STATIONNAME.LONG",
                                                 "PROGRAMME.NOW",
                                                 "PROGRAMME.NEXT",
                                                 "PROGRAMME.PART",
                                                 "PROGRAMME.HOST",
                                                 "PROGRAMME.EDITORIAL_STAFF",
                                                 "PROGRAMME.FREQUENCY",
                                                 "PROGRAMME.HOMEPAGE",
                                                 "PROGRAMME.SUBCHANNEL",
                                                 "PHONE.HOTLINE",
                                                 "PHONE.STUDIO",
                                                 "PHONE.OTHER",
                                                 "SMS.STUDIO",
                                                 "SMS.OTHER",
                                                 "EMAIL.HOTLINE",
                                                 "EMAIL.STUDIO",
                                                 "EMAIL.OTHER",
                                                 "MMS.OTHER",
                                                 "CHAT",
                                                 "CHAT.CENTER",
                                                 "VOTE.QUESTION",
                                                 "VOTE.CENTRE",
                                                 nullptr,
                                                 nullptr,
                                                 "PRIVATE",
                                                 "PRIVATE",
                                                 "PRIVATE",
                                                 "DESCRIPTOR.PLACE",
                                                 "DESCRIPTOR.APPOINTMENT",
                                                 "DESCRIPTOR.IDENTIFIER",
                                                 "DESCRIPTOR.PURCHASE",
                                                 "DESCRIPTOR.GET_DATA"};

}  // namespace

// 4 gives "ITEM.ARTIST"; 54 (reserved) and 64 (past the table) give nothing. The way back is not
// exact for the private class: 57 gives "PRIVATE", which dlplus_type_code() turns into 56.
std::optional<std::string> dlplus_type_name(int content_type) {
    // The range tests must come before the lookup, as a negative or too large code would index
    // outside the table. The null test is needed because a std::string cannot be built from a null
    // pointer.
    if (content_type < 0 || content_type >= static_cast<int>(kNames.size()) || kNames[content_type] == nullptr)
        return std::nullopt;
    return std::string(kNames[content_type]);
}

// Names must match exactly, including case: "ITEM.TITLE" gives 1, "item.title" nothing. A number
// need not have a name in the table: "54" gives 54 and "100" gives 100, although
// dlplus_type_name() has nothing for either.
std::optional<int> dlplus_type_code(const std::string &name) {
    // Goes up from 0, so the lowest code wins for a name that occurs more than once. Null entries
    // are skipped because comparing a string with a null pointer is undefined.
    for (size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] != nullptr && name == kNames[i]) return static_cast<int>(i);
    // Lets through one to three digits and nothing else, so signs, spaces and unknown names end
    // here. An empty string needs its own test: it holds no character that is not a digit, and
    // atoi() would turn it into 0.
    if (name.empty() || name.size() > 3 || name.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    // Three digits are at most 999, so atoi() cannot overflow, and it has no trailing text to
    // ignore. Leading zeros are accepted: "007" gives 7.
    const int code = std::atoi(name.c_str());
    // Refuses 128 to 999, which the length test above still lets through.
    if (code > 127) return std::nullopt;
    return code;
}

}  // namespace korvane::tool
