/*
 * Checks which addresses may be sent an API key: any https host, or plain http when the host is
 * this computer.
 */
#include "net/url_policy.h"

#include <gtest/gtest.h>

namespace dravik {
namespace {

TEST(KeyAddressPolicy, HttpsAnywherePlainHttpOnlyToThisComputer) {
  const char* allowed[] = {"https://api.example.com/v1/chat/completions",
                           "http://127.0.0.1:8080/v1",
                           "http://127.9.9.9/x",
                           "http://localhost:11434/v1/chat/completions",
                           "http://[::1]:3000/chat/completions",
                           "/chat/completions"};  // does not parse: the client refuses it
  for (const char* url : allowed) EXPECT_TRUE(check_key_address(url).ok()) << url;
  // Two of these merely begin with a local name, so matching by prefix would wrongly let them
  // pass; the ftp one shows that a local host does not excuse another scheme.
  const char* refused[] = {"http://api.example.com/v1",   "http://127.0.0.1.evil.example/v1",
                           "ftp://127.0.0.1/x",           "http://10.0.0.1/v1",
                           "http://localhost.example/v1", "file:///etc/passwd"};
  for (const char* url : refused) {
    auto checked = check_key_address(url);
    ASSERT_FALSE(checked.ok()) << url;
    EXPECT_EQ(checked.error().message(),
              "Refusing to send the API key to this address: use https, or plain http only to this "
              "computer "
              "(127.0.0.1 or localhost).");
  }
}

}  // namespace
}  // namespace dravik
