// IPCUtils: IPv4 and MAC texts, small text and path builders, device keys
// and the local port probe.
//
// An IPv4 address as a number holds the first octet in its highest byte; a
// MAC as a number holds the first group in bit 40..47. Device ids are MACs
// and are used as keys as they are. No state; any thread.
#pragma once
#include <stdint.h>

#define IPC_IPV4_TEXT_BYTES 16   // "255.255.255.255" and NUL
#define IPC_MAC_TEXT_BYTES 18    // "XX-XX-XX-XX-XX-XX" and NUL
#define IPC_PATH_TEXT_BYTES 512  // a path or file name the engine builds
#define IPC_LOCAL_PORT_PROBE_MS 1000

namespace IPCUtils {

// The four dotted decimal numbers (each 0..255, nothing else in the text)
// as the bytes of a 32-bit value, first highest; 0 for any other text (the
// value of 0.0.0.0 too).
uint32_t Ipv4TextToInt(const char* text);
// "%d.%d.%d.%d" of the four bytes, highest first, into out
// (IPC_IPV4_TEXT_BYTES). 0; -1 for a null out.
int32_t Ipv4IntToText(uint32_t value, char* out);
// "%.2X-%.2X-%.2X-%.2X-%.2X-%.2X" of the six low bytes, highest first,
// into out (IPC_MAC_TEXT_BYTES). 0; -1 for a null out.
int32_t MacToText(char* out, int64_t value);
// Six groups of exactly two hex digits (either case) separated by '-' or
// ':' give the 48-bit value, first group highest; any other text, the empty
// and the null text give 0 (as does 00-00-00-00-00-00).
int64_t MacTextToInt(const char* text);
// The decimal number at the start of the text (white space skipped); 0
// when the text holds none or one outside the int range.
int32_t TextToInt(const char* text);
// "%s/%s" into out (IPC_PATH_TEXT_BYTES). 0; -1 (out emptied) for a null
// argument or a path that does not fit: a cut path would name another file.
int32_t JoinPath(char* out, const char* folder, const char* name);
// "message_%lld_%s" into out (IPC_PATH_TEXT_BYTES). 0; -1 (out emptied)
// for a null argument, a name that could leave the folder the file is made
// in (a path separator or "..") or a text that does not fit.
int32_t MessageFileName(int64_t id, const char* name, char* out);
// Engine text 528 ("Channel %d") of the current language with index + 1;
// when withName is set and the name is not empty, then "-" and the name.
// Into out (128 bytes, a channel's display name), cut on a character
// boundary. 0; -1 for a null out.
int32_t FormatChannelName(char* out, int32_t index, const char* name, int32_t withName);
inline int64_t DeviceIdToKey(int64_t id) { return id; }
inline int64_t MacToKey(int64_t mac) { return mac; }
// 1 when a TCP connection to 127.0.0.1 at that port succeeds, or is still
// under way after IPC_LOCAL_PORT_PROBE_MS (a listener whose queue is full
// holds the port too); 0 when it is refused or the port is outside 1..65535.
int32_t IsLocalPortInUse(int32_t port);

}  // namespace IPCUtils
