/*
 * Table-driven tests of the address helpers: taking the host from an address, comparing two
 * addresses, matching a site against candidate addresses, and taking the text between two markers.
 * Each failing case prints its input.
 */
#include <gtest/gtest.h>

#include "core/address.h"
#include "support/gbk.h"

namespace lilan {
namespace {

TEST(HostOfAddress, Cases) {
    struct Case {
        std::string address;
        bool keepPort;
        std::string host;
    };
    const Case cases[] = {
        {"WWW.EXAMPLE.COM", false, "www.example.com"},
        {"https://www.example.com:8080/path", false, "www.example.com"},
        {"https://www.example.com:8080/path", true, "www.example.com:8080"},
        {"HTTPS://WWW.EXAMPLE.COM", false, "www.example.com"},
        {"", false, ""},
        {"a.com/?u=http://b.org/x", false, "b.org"},
        {"ftp://a.com", false, "ftp"},
        {"http://a.com", false, "a.com"},
        {"a.com:81", false, "a.com"},
        {test::Gbk("中文.com/路径"), false, test::Gbk("中文.com")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostOfAddress(c.address, c.keepPort), c.host) << c.address;
}

// Scheme and case are ignored but a trailing slash counts; the last "a.com//x" case shows a "//"
// is dropped wherever it stands, which makes it equal to "a.comx".
TEST(SameAddress, Cases) {
    struct Case {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {"http://a.com/", "A.COM/", true},
        {"https://a.com", "http://a.com", true},
        {"a.com", "a.com/", false},
        {"a.com//x", "a.com/x", false},
        {"a.com//x", "a.comx", true},
        {"", "", true},
        {"", "a.com", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameAddress(c.a, c.b), c.same) << c.a << " ~ " << c.b;
}

// The site matches a candidate that is its address, or its address with a
// "/" added; a "/" that makes "//" is stripped with the schemes.
TEST(SiteAddress, MatchesTheAddressAndTheAddressWithASlash) {
    struct Case {
        std::string site, candidate;
        bool matches;
    };
    const Case cases[] = {
        {"www.a.com", "http://www.a.com/", true},
        {"www.a.com", "WWW.A.COM", true},
        {"www.a.com/", "www.a.com", true},
        {"www.a.com/x", "www.a.com/x/", true},
        {"www.a.com", "www.a.com/x", false},
        {"www.a.com", "a.com", false},
        {"", "/", true},
        {"a.com", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SiteAddress(c.site).Matches(c.candidate), c.matches) << c.site << " ~ " << c.candidate;
}

// Empty when either marker is missing or nothing lies between them; the fourth argument is where
// the search starts (3 skips "aXb" and finds "Y"), and the fifth makes matching ignore case. The
// GBK marker in the fourth line stands for a double quote at both ends, as the expected "hi"
// shows.
TEST(TextBetweenFirst, Cases) {
    EXPECT_EQ(TextBetweenFirst("abc", "a", "c"), "b");
    EXPECT_EQ(TextBetweenFirst("abc", "a", "z"), "");
    EXPECT_EQ(TextBetweenFirst("abc", "z", "c"), "");
    EXPECT_EQ(TextBetweenFirst("say \"hi\"", test::Gbk("#引号"), test::Gbk("#引号")), "hi");
    EXPECT_EQ(TextBetweenFirst("aXbaYb", "a", "b", 3), "Y");
    EXPECT_EQ(TextBetweenFirst("ABC", "a", "c", 1, true), "B");
    EXPECT_EQ(TextBetweenFirst("ABC", "a", "c"), "");
    EXPECT_EQ(TextBetweenFirst("ac", "a", "c"), "");
}

} // namespace
} // namespace lilan
