// QZ_HTTPCLIENT: the engine's non-blocking HTTP/1.1 client; QZ_HTTPSCLIENT:
// the same over TLS. The caller prepares a request and calls Process again
// and again until it returns something other than -3 (or a positive count
// while the request is still going out); no call waits on the network.
//
// Calling order: Open -> settings -> ClearHeaders(0) -> SetHeader... ->
// [SetResponseRing] -> SendRequest / SendStreamRequest -> Process... ->
// GetStatusCode, GetResponseHeader, GetResponseData/Length -> Close (or keep
// the object for the next request to the same host with keep-alive).
//
// Headers are addressed by index into QZ_HTTP_HEADER_NAMES and always leave
// in table order. Results (runtime_code.h): 0 done; NET_AGAIN in progress;
// NET_ERROR; NET_TIMEOUT; NET_PEER_CLOSED; NET_NO_BUFFER; NET_BUSY (a send
// is under way or a ring lacks room); NET_HTTP_AUTH_REQUIRED (status 401, a
// Digest resend may follow, ResendWithDigest); NET_HTTP_AUTH_FAILED (401
// again after it); NET_HTTP_SEND_FAILED (a send failed while a response was
// expected).
//
// Parsing of what the server sends is bounded: header names of at most 127
// and values of at most 1023 characters are kept (longer ones are cut),
// response heads must fit the 1 MiB buffer, and so must a head and the
// trailer lines of its chunked body together; chunk-size lines are at most
// 1024 bytes and sizes are overflow-checked. Every response also has a
// deadline (SetResponseTimeLimit), so a peer that trickles bytes cannot
// hold a request however slowly it sends. Redirects: at most 5 per
// request; an absolute Location to another host reopens the connection
// there; a redirected request keeps its in-memory body (a streamed body
// cannot be replayed, so such a redirect fails). 1xx interim responses are
// skipped; chunk trailers are consumed so a kept-alive connection stays in
// step. No body, password or token is ever logged, only lengths.
//
// Framing and connections: a response without a body by its status (1xx,
// 204, 304) or to HEAD ends at its head; bytes past Content-Length are never
// body (the connection is then not reused); two different Content-Length
// values are a malformed response. An HTTP/1.0 response without
// "Connection: keep-alive" ends its connection. A kept-alive connection is
// checked before reuse, and an idempotent request with a body that can be
// replayed is sent once more on a new connection when the reused one fails
// before any byte of the response. A streamed POST without a caller-set
// Content-Length goes out chunked (EndStreamBody sends the last chunk). The
// Host header carries the host as given to Open, without port (IPv6
// literals in brackets), as devices expect.
//
// One thread drives a client at a time; no lock. The object is large
// (about 1.1 MB): create it on the heap.
#pragma once
#include <stdint.h>

#include "platform/plat_socket.h"
#include "vms-libs/runtime/runtime_code.h"

class QZ_TCPCLIENT;
class TlsPeerKeyCheck;
struct ByteRing;

enum {
  QZ_HTTP_POST = 1,
  QZ_HTTP_GET = 2,
  QZ_HTTP_PUT = 3,
  QZ_HTTP_HEAD = 4,
};

#define QZ_HTTP_HEADER_COUNT 44
#define QZ_HTTP_VALUE_SIZE 1024
#define QZ_HTTP_RESPONSE_SIZE (1024 * 1024)
#define QZ_HTTP_HEAD_SIZE 1024
#define QZ_HTTP_MAX_REDIRECTS 5
#define QZ_HTTP_RECV_TIMEOUT_MS 20000  // the wait for a response, until set
#define QZ_HTTP_IDLE_TIMEOUT_MS 20000  // the longest gap inside a response
// A response's deadline, unless set: this many times the receive time-out
// (QZ_HTTP_RECV_TIMEOUT_MS when the wait for it has no bound).
#define QZ_HTTP_DEADLINE_FACTOR 10
#define QZ_HTTP_DEADLINE_DEFAULT 0    // SetResponseTimeLimit: the factor's deadline
#define QZ_HTTP_DEADLINE_NONE (-1)    // SetResponseTimeLimit: no deadline (downloads)

extern const char* const QZ_HTTP_HEADER_NAMES[QZ_HTTP_HEADER_COUNT];

// Indexes used by the client itself.
enum {
  QZ_HTTP_HDR_ACCEPT_RANGES = 4,
  QZ_HTTP_HDR_AUTHORIZATION = 5,
  QZ_HTTP_HDR_CONNECTION = 6,
  QZ_HTTP_HDR_CONTENT_LENGTH = 13,
  QZ_HTTP_HDR_CONTENT_RANGE = 14,
  QZ_HTTP_HDR_TRANSFER_ENCODING = 16,
  QZ_HTTP_HDR_WWW_AUTHENTICATE = 17,
  QZ_HTTP_HDR_LOCATION = 19,
  QZ_HTTP_HDR_SECRET_KEY_ID = 38,
};

// The two machines of one exchange run side by side; one Process step may
// advance both. The values are part of the interface.
enum HttpSendState : int {
  HTTP_SEND_IDLE = 0,       // nothing to send
  HTTP_SEND_PREPARED = 1,   // the prepared head (and an in-memory body) goes out
  HTTP_SEND_STREAMING = 2,  // the body ring is streamed as the caller fills it
};
enum HttpRecvState : int {
  HTTP_RECV_IDLE = 0,  // no response expected
  HTTP_RECV_HEAD = 1,  // reading the response head
  HTTP_RECV_BODY = 2,  // reading the response body
};

// "HTTP_SEND_IDLE", "HTTP_RECV_HEAD" and so on, for log lines.
const char* HttpSendStateName(int state);
const char* HttpRecvStateName(int state);

class QZ_HTTPCLIENT {
 public:
  QZ_HTTPCLIENT();
  virtual ~QZ_HTTPCLIENT();
  QZ_HTTPCLIENT(const QZ_HTTPCLIENT&) = delete;
  QZ_HTTPCLIENT& operator=(const QZ_HTTPCLIENT&) = delete;

  // Virtual slots, in this order (after the destructor).
  virtual QZ_TCPCLIENT* CreateTransport();
  // Bit 1 always (read), bit 2 when request bytes wait to be sent, bit 4
  // while the transport is connecting.
  virtual int GetPollFlags();
  // Adds the socket to the given sets by the poll flags (read: bit 1 or 4,
  // write: bit 2, error: any); a full set is left unchanged. The socket, or
  // -1 when there is none (sets untouched).
  virtual int FillFdSets(PlatSocketSet* readSet, PlatSocketSet* writeSet, PlatSocketSet* errorSet);

  // Set-up and settings.
  [[nodiscard]] int Open(const char* hostOrUrl, int port, const char* serverName);
  int ClearHeaders(int resetResponse);
  int SetHeader(int index, const char* value);
  int SetHeaderInt(int index, int value);
  int SetHeaderInt64(int index, long long value);
  int SetConnectTimeout(int ms);
  int SetSendTimeout(int ms);
  // Receiving: ms bounds the wait for a response's first byte (negative:
  // no bound); from then on the response is bounded by its size, by the
  // idle limit (QZ_HTTP_IDLE_TIMEOUT_MS between two receives) and by its
  // deadline (SetResponseTimeLimit), which by default is
  // QZ_HTTP_DEADLINE_FACTOR times ms: a slow, steady response is read to
  // its end when it ends within that.
  int SetRecvTimeout(int ms);
  int SetConnectRetries(int n);
  // The check of the server's key after each TLS handshake (not owned; null
  // for none); a plain HTTP client has no handshake and ignores it. A
  // refused key fails the request with NET_TLS_PEER_KEY_REFUSED before any
  // of it is sent.
  void SetPeerKeyCheck(TlsPeerKeyCheck* check);
  // The TLS transport's verified-peer rule and certificate refusal
  // (ssl_client.h); a plain HTTP client ignores the one and reads 0 for the
  // other.
  void SetVerifiedPeerOnly(int on);
  int CertificateRefused() const;
  int SetResponseRing(ByteRing* ring);
  // The deadline: the longest one response may take from its first byte to
  // its end, so a server that keeps sending, however slowly, is stopped with
  // NET_TIMEOUT. ms > 0; QZ_HTTP_DEADLINE_DEFAULT (the default):
  // QZ_HTTP_DEADLINE_FACTOR times the receive time-out; QZ_HTTP_DEADLINE_NONE:
  // none, for a download that may take as long as it keeps coming (size and
  // idle time still bound it). Kept for the client's later requests.
  int SetResponseTimeLimit(int ms);

  // Sending. Nothing goes out until Process.
  [[nodiscard]] int SendRequest(int method, const char* url, const char* body, int length);
  [[nodiscard]] int SendStreamRequest(int method, const char* url, ByteRing* ring, int deferBody);
  int Process(char* buffer, int size, int* outLength);
  // A chunked streamed body (see SendStreamRequest) ends after the bytes now
  // in the body ring: the last chunk follows them. 0, or NET_ERROR when the
  // body is not sent chunked.
  int EndStreamBody();
  int Close();

  // Reading the result.
  int HasResponseHead() const { return headLength != 0 ? 1 : 0; }
  int GetStatusCode(int* outCode, int* outSubCode);
  int GetResponseHeader(int index, char* out);  // out: 1024 bytes
  char* GetResponseData(int whole);
  int GetResponseLength(int whole);
  int GetContentRange(int64_t* outStart, int64_t* outEnd, int64_t* outTotal);
  int GetPeerIp(char* out);  // out: 52 bytes

  // HTTP Digest: answers the 401 challenge kept in the response buffer and
  // sends the request again (with its original body). 0, or -1 when no
  // answer can be built or the request cannot be re-sent.
  int ResendWithDigest(const char* user, const char* password);

  // Multipart bodies and raw streams.
  int BuildPartHead(char* out, const char* boundary, int length);  // out: 1024 bytes
  int WritePart(const char* boundary, const void* data, int length);
  int WritePartFromRing(const char* boundary, ByteRing* source, int length);
  int QueuePartHead(const char* boundary, const char* text, int length);
  int QueueRaw(const void* data, int length);
  int WriteRequestToRing(int method, const char* url, const char* body);
  int WriteHeadToRing(const char* url, ByteRing* ring);
  int ReadResponseToRing(ByteRing* ring);
  int ReadResponseInternal();
  int ProcessStream(char* buffer, int size, int* outLength);
  int CopyResponse(char* out, int whole);
  int Connect();
  int CloseTransport();
  int GetRecvState() const { return recvState; }
  const char* GetRequestBytes() const { return overflowBuffer != nullptr ? overflowBuffer : headBuffer; }
  int GetLocalAddress(char* out, int size, int* outPort);
  int ResetState();
  int ClearResponseHeaders();
  // Writes the request line, Host and the set headers into headBuffer
  // (without the closing blank line). Its length, or -1 when it does not fit.
  int BuildRequestHead(int method, const char* url);

  // State seen from outside.
  QZ_TCPCLIENT* GetTransport() const { return transport; }
  int GetSendState() const { return sendState; }
  int IsBusy() const { return (sendState != HTTP_SEND_IDLE || recvState != HTTP_RECV_IDLE) ? 1 : 0; }
  int IsKeepAlive() const { return keepAlive; }
  const char* GetRequestHeader(int index) const;  // "" when not set or out of range
  const char* GetPath() const { return path; }    // the request target without its query

 protected:
  void InitTransport();  // constructors call it (CreateTransport is virtual)

 private:
  // Outside the client these are read through the accessors above.
  QZ_TCPCLIENT* transport;  // owned
  int sendState;            // HttpSendState, changed only through SetSendState
  int recvState;            // HttpRecvState, changed only through SetRecvState
  char requestHeaders[QZ_HTTP_HEADER_COUNT][QZ_HTTP_VALUE_SIZE];

  // Every change of either machine goes through these (logged at debug level).
  void SetSendState(int next);
  void SetRecvState(int next);

  int ReceiveStep(char* buffer, int size, int* outLength, bool nextOnStream);
  int StreamContinues() const;
  void ExpectNextResponse();
  void ForgetResponse();
  int NoBodyByStatus() const;
  int ServerKeepsConnection() const;
  int64_t ResponseLimitMs() const;
  void PrepareConnection();
  int CanReplay() const;
  int Replay();
  int SendBodyStep();
  int SendChunkedBodyStep();
  int StageFrame(const char* fmt, int value);
  int ReadStep(char* buffer, int size, int* outCount);
  int AfterData(int n, char* buffer, int size, int* outCount);
  int Finish(int n, char* buffer, int size, int outCount);
  int Redirect();
  // searchFrom: bytes of the buffer already searched for the blank line, so a
  // head that arrives a byte at a time is not searched again from its start.
  int ParseHead(int64_t searchFrom = 0);
  int ChunkDecode(char* data, int length, int* decoded, int* rest);
  int FinishHeadWithBody(const char* body, int length, int refuseLong);
  void MarkRequestReady();
  int ResendCurrent();
  int CanReuseConnection();
  int EnsureOpen();
  int ExpectedLength(int64_t* out);
  void FreeOverflow();
  void FreeBodyCopy();

  char* overflowBuffer;
  int deferBody;
  int digestTried;
  char responseHeaders[QZ_HTTP_HEADER_COUNT][QZ_HTTP_VALUE_SIZE];
  char* responseBuffer;  // QZ_HTTP_RESPONSE_SIZE bytes
  char headBuffer[QZ_HTTP_HEAD_SIZE];
  int chunkRemaining;
  int chunkDecoded;
  int chunkState;  // 0 size line, 1 data, 2 CRLF after data, 3 trailers, 4 done
  int64_t trailerBytes_;  // trailer bytes of the current response so far
  int headLength;
  int64_t fill;
  int sent;
  int total;
  int keepAlive;
  ByteRing* responseRing;
  ByteRing* bodyRing;
  char versionText[QZ_HTTP_VALUE_SIZE];
  char statusText[QZ_HTTP_VALUE_SIZE];
  int method;
  char url[QZ_HTTP_VALUE_SIZE];
  char path[QZ_HTTP_VALUE_SIZE];
  char peerIp[52];

  char* bodyCopy_;  // the in-memory request body, for redirects and Digest resends
  int bodyCopyLength_;
  int redirects_;
  char openHost_[256];
  int openPort_;
  char openServerName_[128];
  int internalSend_;
  int reused_;      // the request went out on a connection kept from before
  int replayed_;    // the request was sent again after such a connection failed
  int surplus_;     // bytes past the response's framing came: do not reuse
  int responseLimitMs_;        // as SetResponseTimeLimit took it
  uint64_t responseStartMs_;   // first byte of the current response, 0 before
  int recvTimeoutMs_;          // the wait for a response's first byte
  // Sets the transport's receive rule for the phase: the receive time-out
  // until a response's first byte, the idle limit alone after it.
  void SetReceivePhase(bool inResponse);
  // A chunked streamed body: the frame (size line, CRLF or last chunk) being
  // sent, and the data bytes left of the current chunk.
  int chunkedBody_;
  int bodyEnding_;
  int lastChunkStaged_;
  char frame_[16];
  int frameLength_;
  int frameSent_;
  int chunkLeft_;
  int chunkTrailer_;
};

class QZ_HTTPSCLIENT : public QZ_HTTPCLIENT {
 public:
  QZ_HTTPSCLIENT();
  ~QZ_HTTPSCLIENT() override;
  QZ_TCPCLIENT* CreateTransport() override;
};
