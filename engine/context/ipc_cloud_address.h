// Cloud addresses: the engine's address settings and the application-server
// addresses that cloud and device replies carry.
//
// Settings name an endpoint as "https://host[:port]" (or a bare host); the
// request objects take its host and port apart. A reply's address picks a
// regional request object only when it is an https address of a host the
// deployment allows, and only by a whole region tag of that host: a tag
// anywhere else in the text (a path, a query, another host) picks nothing,
// so a reply cannot send the account's token to a host of its choosing.
//
// Plain functions without state.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Splits "https://host[:port][/]" or "host[:port]" into host and port (443
// when the text gives none). An empty text gives an empty host and 443.
// -1 (outputs untouched) for another scheme, a path, query or user part, a
// port outside 1..65535, a character that no host name has, or a host that
// does not fit hostSize.
int32_t IPCSplitCloudAddress(const char* address, char* host, size_t hostSize, int32_t* port);

// True when host (with port, as "host:port") is named by allowList: hosts
// or host:port entries separated by commas or blanks, compared without
// regard to case; an entry without a port allows every port of its host.
bool IPCCloudHostAllowed(const char* host, int32_t port, const char* allowList);

// The region (IPCServiceRegion) of an application-server address: for an
// https address whose host the allow-list names, the first of aps1, euw1
// and use1 that is a whole part of the host name (parts end at '.' and
// '-'); IPC_REGION_DEFAULT for anything else.
int32_t IPCRegionOfServerUrl(const char* url, const char* allowList);

// The region's tag ("aps1", ...), or null for the default region.
const char* IPCRegionTag(int32_t region);
