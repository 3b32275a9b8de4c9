// Request URLs and protocol headers of the HTTP transports: from the
// engine's protocol bits, its tokens, the method URL and the method's first
// comm, the URL of the request (the engine's url field) and the headers of
// the endpoint family (Cookie, CSRF-TOKEN and SourceType of the local
// server, X-Token of the log service, the form Content-Type of password
// recovery) on the method's pool client.
//
//   0x4   classic cloud        "/%s?token=%s", "/feedback/?token=%s",
//                              "/ipcservice/?token=%s"
//   0x40  device management    "/app?token=%s"
//   0x400 value-added services "/%s/%s?bizToken=%s" and its variants
//   0x800 local server         "%s/%s" with cookie, CSRF and source headers
//   0x200 orders               "/%s/order?timespan=%lld&signature=%s"
//   0x80  password recovery    "/app/security?timespan=%s&signature=%s"
//   0x2   device API           "/stok=%s/ds", "/factory_default"
//   0x8   log service          "/stat", "/querySwitch", "/queryMobileInfo"
//   0x10  message service      "/%s?token=%s"
//   0x100 alarm binding        "/msg-alarm/app?token=%s"
// Without a token, and for the comm "login", the token URL is "/".
//
// Tokens are refused (the method fails) when they hold control characters,
// and are percent-encoded where they go into a URL. The query string of a
// GET-with-query method (iMethodType 9) is not added here: the body step
// appends it.
#pragma once

class QZWCOMMUNICATION;
struct CommMethod;

#define COMM_URL_MAX 287

// Writes the engine's url and sets the protocol headers on method->pClient
// (none when it is null). Comm "logout" clears the engine's login (and, on
// the local server, its CSRF token) after its URL is made. 0, or -1 when the
// URL does not fit its 287 characters, a token holds control characters, a
// signing secret is not set or the password-recovery "timespan" value is
// missing or not a decimal time of at most 13 digits.
int BuildRequestUrl(CommMethod* method, QZWCOMMUNICATION* engine);
