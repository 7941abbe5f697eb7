#include "retrieval/ServiceAddress.h"

#include <gtest/gtest.h>

namespace tervane {
namespace {

TEST(ServiceAddress, TheFirstAddressGivenWins)
{
    // The environment's value, the setting's, the built-in one, and the address used.
    const char* const rows[][4] = {
        {"http://env:1", "http://set", "http://built", "http://env:1"},
        {"  \t", " \n", "http://built", "http://built"},   // blank values do not count
        {"/", "http://set", "http://built", "http://set"}, // nor does a lone slash
        {" https://host:8443// ", "", "", "https://host:8443"},
        {"", "", "", ""},
    };
    for (const auto& [environment, setting, builtIn, resolved] : rows)
        EXPECT_EQ(resolved, ResolveServiceUrl(environment, setting, builtIn)) << environment << setting;
}

// Scheme, host and port only; a refusal quotes the address. One with a user name or
// password in it used to be refused as "its port is not a number", repeating the password:
// it is shown without them.
TEST(ServiceAddress, AcceptsSchemeHostAndPortOnly)
{
    for (const char* url : {"http://host", "https://marks.example.org", "http://127.0.0.1:8080",
                            "HTTP://Host:1", "http://[::1]:65535", "http://a-b.c"}) {
        std::string error;
        EXPECT_TRUE(CheckServiceUrl(url, error)) << url << ": " << error;
    }
    std::vector<std::pair<std::string, std::string>> refused = {
        {"http://alice:s3cret@host", "\"http://...@host\""},
        {"https://alice@host:8443", "\"https://...@host:8443\""},
        {"alice:s3cret@host", "\"...@host\""},
        {"http://alice:s3/cr@t@host", "\"http://...@host\""},
    };
    for (const char* url :
         {"", "host", "ftp://host", "http://", "http://:80", "http://host:", "http://host:0",
          "http://host:65536", "http://host:8o", "http://host/", "http://host/path", "http://host?x=1",
          "http://ho st", "http://[::1", "http://[]"})
        refused.emplace_back(url, '"' + std::string(url) + '"');
    for (const auto& [url, shown] : refused) {
        std::string error;
        EXPECT_FALSE(CheckServiceUrl(url, error)) << url;
        EXPECT_NE(std::string::npos, error.find(shown)) << error;
        EXPECT_EQ(url.find('@') != std::string::npos,
                  error.find("a user name and password do not belong in the address") != std::string::npos)
            << error;
        for (const char* secret : {"alice", "s3cret", "s3/cr"})
            EXPECT_EQ(std::string::npos, error.find(secret)) << error;
    }
}

} // namespace
} // namespace tervane
