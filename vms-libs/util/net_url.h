// Splits of server address texts: [scheme://]host[:port][/path].
//
// Plain functions without state. Every output may be null; outputs that are
// not asked for are not touched, and a port or path that the text does not
// give is left unchanged (callers set their default first).
#pragma once
#include <stddef.h>

// Sizes the outputs are checked against (a host or path that does not fit
// makes the split fail with -1 instead of being cut).
#define NET_URL_HOST_MAX 128
#define NET_URL_PATH_MAX 1024

// After "http://" (any case): the rest and port 80; after "https://": the
// rest and 443; else url itself and -1. outPort may be null.
const char* SkipUrlScheme(const char* url, int* outPort);

// HTTP(S) address. A host that is not IPv4 text keeps its scheme
// ("https://camera-host"), as the network clients strip it again. An IPv6
// literal in brackets ("http://[::1]:8080/x") gives the bare address.
// -1 for a null url, a bare scheme word ("http", "https/x"), a bracketed
// host that is not IPv6 text, or an output that does not fit; else 0.
int ParseHttpUrl(char* host, int* port, char* path, const char* url,
                 size_t hostSize = NET_URL_HOST_MAX, size_t pathSize = NET_URL_PATH_MAX);
// The same behind an optional "ssl://" / "rtsp://" (any case); the host
// never has the scheme.
int ParseSslUrl(char* host, int* port, char* path, const char* url,
                size_t hostSize = NET_URL_HOST_MAX, size_t pathSize = NET_URL_PATH_MAX);
int ParseRtspUrl(char* host, int* port, char* path, const char* url,
                 size_t hostSize = NET_URL_HOST_MAX, size_t pathSize = NET_URL_PATH_MAX);
