// Result codes of the runtime services and the downloader.
//
// Every operation returns 0 (or a count) for success and one of these
// negative codes for failure. The values are fixed: callers above this
// layer, result messages and stored logs compare them by number.
//
// The network objects (TCP, TLS, UDP and HTTP clients, the TCP server's
// connections) use the NET_ names; threads, executors, the error stash, the
// host cache, the file cache and the downloader use the RT_ names. The two
// families share the low values with their own meanings, so a code is named
// for a log line by the family that returned it.
#pragma once

enum RuntimeCode : int {
  RT_OK = 0,
  RT_ERROR = -1,          // invalid argument or failure
  RT_STOPPED = -2,        // the thread or queue takes no more work
  RT_PENDING = -2,        // host cache: a background resolution still runs
  RT_NO_ROOM = -2,        // file cache, downloader: the item does not fit the limits
  RT_REFUSED = -3,        // busy, full, not found, or already present
  RT_WAIT_TIMEOUT = -4,   // a bounded wait ran out with the condition unmet

  NET_OK = 0,
  NET_ERROR = -1,         // socket, protocol or TLS failure (the client is closed)
  NET_TIMEOUT = -2,       // connect, send or receive time-out
  NET_AGAIN = -3,         // would block, resolving or connecting: call again
  NET_PEER_CLOSED = -4,   // the peer closed the connection
  NET_NO_BUFFER = -5,     // no buffer space for the data
  NET_BUSY = -6,          // a send is already under way, or a ring lacks room
  NET_TLS_PEER_KEY_REFUSED = -7,  // the server's key is not the one pinned for it (the client is closed)
  NET_HTTP_AUTH_REQUIRED = -64,  // status 401; a Digest resend may follow
  NET_HTTP_AUTH_FAILED = -65,    // status 401 again after the Digest resend
  NET_HTTP_SEND_FAILED = -66,    // a send failed while a response was expected
};

// "NET_TIMEOUT" and so on, for log lines; "NET_UNKNOWN" for another value
// (positive counts give "NET_OK").
const char* NetCodeName(int code);

// "RT_STOPPED" and so on (the first name of a shared value); "RT_UNKNOWN"
// for another value.
const char* RuntimeCodeName(int code);
