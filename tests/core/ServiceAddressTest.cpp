#include "retrieval/ServiceAddress.h"

#include <gtest/gtest.h>

namespace tervane {
namespace {

TEST(ServiceAddress, TheFirstAddressGivenWins)
{
    struct Row {
        const char* name;
        const char* environment;
        const char* setting;
        const char* builtIn;
        const char* resolved;
    };
    const Row rows[] = {
        {"environment first", "http://env:1", "http://set", "http://built", "http://env:1"},
        {"then the setting", "", "http://set", "http://built", "http://set"},
        {"then the built-in address", "", "", "http://built", "http://built"},
        {"blank values do not count", "  \t", " \n", "http://built", "http://built"},
        {"a lone slash does not count", "/", "", "http://built", "http://built"},
        {"blanks and trailing slashes go", " https://host:8443// ", "", "", "https://host:8443"},
        {"none set", "", "", "", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.resolved, ResolveServiceUrl(row.environment, row.setting, row.builtIn)) << row.name;
}

TEST(ServiceAddress, AcceptsSchemeHostAndPortOnly)
{
    for (const char* url : {"http://host", "https://marks.example.org", "http://127.0.0.1:8080",
                            "HTTP://Host:1", "http://[::1]:65535", "http://a-b.c"}) {
        std::string error = "stale";
        EXPECT_TRUE(CheckServiceUrl(url, error)) << url << ": " << error;
        EXPECT_EQ("", error);
    }
    for (const char* url :
         {"", "host", "ftp://host", "http://", "http://:80", "http://host:", "http://host:0",
          "http://host:65536", "http://host:8o", "http://host/", "http://host/path", "http://host?x=1",
          "http://ho st", "http://[::1", "http://[]"}) {
        std::string error;
        EXPECT_FALSE(CheckServiceUrl(url, error)) << url;
        EXPECT_NE(std::string::npos, error.find('"' + std::string(url) + '"')) << error;
    }
}

// These used to be refused as "its port is not a number", repeating the password.
TEST(ServiceAddress, AnAddressWithCredentialsIsRefusedWithoutRepeatingThem)
{
    const struct {
        const char* url;
        const char* shown;
    } rows[] = {
        {"http://alice:s3cret@host", "\"http://...@host\""},
        {"https://alice@host:8443", "\"https://...@host:8443\""},
        {"alice:s3cret@host", "\"...@host\""},
        {"http://alice:s3/cr@t@host", "\"http://...@host\""},
    };
    for (const auto& row : rows) {
        std::string error;
        EXPECT_FALSE(CheckServiceUrl(row.url, error)) << row.url;
        EXPECT_NE(std::string::npos, error.find(row.shown)) << error;
        EXPECT_NE(std::string::npos, error.find("a user name and password do not belong in the address"))
            << error;
        for (const char* secret : {"alice", "s3cret", "s3/cr"})
            EXPECT_EQ(std::string::npos, error.find(secret)) << error;
    }
}

TEST(ServiceAddress, TheMissingAddressMessageSaysWhereToSetIt)
{
    EXPECT_NE(std::string_view::npos, kMsgNoServiceAddress.find(kServiceUrlVariable));
    EXPECT_NE(std::string_view::npos, kMsgNoServiceAddress.find(std::string(kServiceKey) + " in the [" +
                                                                std::string(kServiceSection) + "] section"));
}

} // namespace
} // namespace tervane
