/*
 * Checks the splitting of HTTP, SSL and RTSP URLs into host, port and path. Outputs are optional,
 * and a port or path that the URL lacks leaves the caller's value alone, so defaults can be loaded
 * beforehand. The tables use marker values such as -9 and "unchanged" to prove this. SkipUrlScheme
 * differs: it overwrites the port, with -1 when it recognises no scheme.
 */
#include <gtest/gtest.h>

#include "vms-libs/util/net_url.h"

#include <string.h>

#include <string>

#include "vms-libs/util/util_result.h"

TEST(SkipUrlScheme, SchemesAndDefaultPorts) {
  struct Case {
    const char* url;
    const char* rest;
    int port;
  } cases[] = {
      {"HTTPS://a", "a", 443}, {"http://b:81/x", "b:81/x", 80}, {"a", "a", -1},
      {"ssl://c", "ssl://c", -1}, {"", "", -1},
  };
  for (const Case& c : cases) {
    // Starts at 7 so that the -1 for a missing scheme is seen to be written.
    int port = 7;
    EXPECT_STREQ(c.rest, SkipUrlScheme(c.url, &port)) << c.url;
    EXPECT_EQ(c.port, port) << c.url;
  }
  EXPECT_STREQ("x", SkipUrlScheme("http://x", nullptr));
}

TEST(ParseHttpUrl, SplitsHostPortPath) {
  struct Case {
    const char* url;
    const char* host;
    int port;
    const char* path;
  } cases[] = {
      {"https://10.0.0.5:8443/x", "10.0.0.5", 8443, "/x"},
      {"https://camera-host:443/x", "https://camera-host", 443, "/x"},
      {"http://10.0.0.5", "10.0.0.5", -9, "unchanged"},
      {"cloud.example:8080", "cloud.example", 8080, "unchanged"},
      {"10.1.2.3/a/b", "10.1.2.3", -9, "/a/b"},
      // A ':' inside the path is part of the path, not a port.
      {"http://10.0.0.5/get?t=1:2", "10.0.0.5", -9, "/get?t=1:2"},
      // A host name that begins with "http" is not a scheme.
      {"httpbin.example:81/x", "httpbin.example", 81, "/x"},
      // A colon without digits leaves the port as it was.
      {"http://10.0.0.5:/x", "10.0.0.5", -9, "/x"},
      // IPv6 literals split at the closing bracket, given bare.
      {"http://[::1]:8080/x", "::1", 8080, "/x"},
      {"https://[2001:db8::5]", "2001:db8::5", -9, "unchanged"},
      {"[fe80::1]/a:b", "fe80::1", -9, "/a:b"},
      {"httpcam", "httpcam", -9, "unchanged"},
  };
  for (const Case& c : cases) {
    // The markers are reset for each case, so a value from the previous URL cannot pass as this
    // one's.
    char host[128] = "unset";
    char path[1024] = "unchanged";
    int port = -9;
    ASSERT_EQ(0, ParseHttpUrl(host, &port, path, c.url)) << c.url;
    EXPECT_STREQ(c.host, host) << c.url;
    EXPECT_EQ(c.port, port) << c.url;
    EXPECT_STREQ(c.path, path) << c.url;
  }
}

TEST(ParseHttpUrl, NullOutputsAndBadInput) {
  int port = 0;
  // Null outputs are skipped one by one; the port is still parsed and stored.
  EXPECT_EQ(0, ParseHttpUrl(nullptr, &port, nullptr, "http://1.2.3.4:99/p"));
  EXPECT_EQ(99, port);
  EXPECT_EQ(UTIL_ERR_FAILED, ParseHttpUrl(nullptr, &port, nullptr, nullptr));
  // Short texts are not read beyond their end.
  char host[128];
  EXPECT_EQ(0, ParseHttpUrl(host, &port, nullptr, "http:"));
}

TEST(ParseHttpUrl, RefusesBareSchemesAndBrokenBrackets) {
  // The refused forms are a scheme with no host, a bracket left open, bracketed text that is no
  // IPv6 address, text between bracket and path, and empty brackets. The port must keep its marker
  // in each.
  const char* bad[] = {"http", "HTTPS", "http/x", "http://[::1", "http://[host]:80/",
                       "http://[::1]x/", "[]"};
  for (const char* url : bad) {
    char host[128] = "keep";
    int port = -9;
    EXPECT_EQ(UTIL_ERR_FAILED, ParseHttpUrl(host, &port, nullptr, url)) << url;
    EXPECT_EQ(-9, port) << url;
  }
}

TEST(ParseHttpUrl, OutputsAreBounded) {
  std::string longHost = "http://" + std::string(200, 'h') + ":80/p";
  char host[128] = "keep";
  // A 200-character host cannot fit in 128 bytes; the call fails instead of returning a shortened
  // name.
  EXPECT_EQ(UTIL_ERR_FAILED, ParseHttpUrl(host, nullptr, nullptr, longHost.c_str()));
  char small[8];
  // "/0123456789" needs 12 bytes with its terminator and small has 8. "/012345" needs exactly 8,
  // so the limit includes the terminator. The last two arguments are the host and path sizes.
  EXPECT_EQ(UTIL_ERR_FAILED, ParseHttpUrl(nullptr, nullptr, small, "1.2.3.4/0123456789", 128, sizeof(small)));
  EXPECT_EQ(0, ParseHttpUrl(nullptr, nullptr, small, "1.2.3.4/012345", 128, sizeof(small)));
  EXPECT_STREQ("/012345", small);
}

TEST(ParseSslUrl, OptionalSchemeNeverInHost) {
  struct Case {
    const char* url;
    const char* host;
    int port;
  } cases[] = {
      {"ssl://push.example:8883", "push.example", 8883},
      {"SSL://10.0.0.1:443/a", "10.0.0.1", 443},
      {"push.example:9000", "push.example", 9000},
      {"ssl://[::1]:8883", "::1", 8883},
  };
  for (const Case& c : cases) {
    char host[128];
    int port = 0;
    ASSERT_EQ(0, ParseSslUrl(host, &port, nullptr, c.url));
    EXPECT_STREQ(c.host, host);
    EXPECT_EQ(c.port, port);
  }
  EXPECT_EQ(UTIL_ERR_FAILED, ParseSslUrl(nullptr, nullptr, nullptr, nullptr));
}

TEST(ParseRtspUrl, OptionalScheme) {
  char host[128], path[1024];
  // Preloads the default port; the URL names none, so 554 must still be there afterwards.
  int port = 554;
  ASSERT_EQ(0, ParseRtspUrl(host, &port, path, "rtsp://cam.local/stream1"));
  EXPECT_STREQ("cam.local", host);
  EXPECT_EQ(554, port);
  EXPECT_STREQ("/stream1", path);
}
