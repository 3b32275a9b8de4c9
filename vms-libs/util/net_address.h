// Socket helpers, IPv4/IPv6 text conversion and validation, MAC text.
//
// Plain functions without state, safe on any thread. Address families are
// the engine's numbers: 2 IPv4, 23 IPv6 (PLAT_AF_INET, PLAT_AF_INET6).
// An IPv4 address passed as a number is in host order; binary addresses of
// InetNtop/InetPton are in network order (4 or 16 bytes).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "platform/plat_socket.h"

// Socket layer start-up; call once before any socket is made. 0.
int InitWinsock(void);
int CloseSocket(PlatSocket s);                // 0 or -1
int SetSocketNonBlocking(PlatSocket s, int on);  // 0 or -1
int GetSocketError(void);                     // Winsock number of the last failure
int IsSocketWouldBlock(int error);            // 1 for 10035 or 108
// A connected pair of stream sockets over 127.0.0.1 (families 1 and 2,
// protocol 0). 0, or -1 with the socket error set and nothing left open.
int MakeSocketPair(int family, int type, int protocol, PlatSocket out[2]);

// IPv4 addresses of the adapters that are up, except 127.0.0.1, as text
// (48-byte entries) with the adapter names (64-byte entries) when names is
// not null. Returns the count, at most max.
int GetLocalIPv4Addresses(char ips[][48], char names[][64], int max);

// inet_addr of the text, in host order (0xFFFFFFFF for invalid text).
uint32_t IpTextToHostOrder(const char* text);
// "%d.%d.%d.%d" into out (48 bytes); -1 (out emptied) for address 0 or null out.
int FormatIPv4(uint32_t address, char* out);

int IsIPv4Text(const char* text);          // exactly four numbers 0..255
int IsValidIPv4Address(const char* text);  // device address rules, last part 1..255
int IsIPv6Text(const char* text);
// 1 with *version 1 (IPv4) or 2 (IPv6), else 0 (version untouched).
int GetIpVersion(const char* text, int* version);
int IsNetmaskText(const char* text);
int IsPortText(const char* text);
int IsPortNumber(uint32_t value);

// Text of a binary address; out, or null for another family or when the
// text and its terminator do not fit in size.
const char* InetNtop(int family, const void* address, char* out, size_t size);
// 1 and the binary address, 0 for invalid text, -1 for another family.
int InetPton(int family, const char* text, void* out);

// "XX-XX-XX-XX-XX-XX" (separator '-') or "XX:XX:..." into out (18 bytes). 0.
int FormatMac(uint64_t mac, char separator, char* out);
// Six pairs of hex digits separated by '-' or ':'; 0 for any other text.
uint64_t ParseMac(const char* text);
uint64_t ParseMacText(const char* text);
