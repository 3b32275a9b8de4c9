// Signed request forms of the cloud services: the signatures of the order
// and password-recovery URLs, and the V2 request signature (Content-MD5,
// X-Authorization) of command methods whose signingVersion is 2.
//
// The order salt, the V2 signing key and the V2 access key are settings of
// the engine (QZWCOMMUNICATION::SetOrderSalt, SetSigningKey, SetAccessKey),
// empty until the deployment sets them; a form that needs one fails while it
// is empty. Signatures and keys never reach the log.
#pragma once

class QZWCOMMUNICATION;
struct CommMethod;

#define COMM_SIGNATURE_SIZE 41  // 40 lower-case hex digits and NUL
#define COMM_V2_TIMESTAMP "9999999999"
#define COMM_V2_DATA_MAX 255

// SHA-1 hex of "%lld%s" (timespan in ms, salt). 0, or -1 for a null or empty
// salt or a failed digest.
int OrderSignature(char* out, long long timespanMs, const char* salt);
// SHA-1 hex of the token followed by the decimal seconds. 0 or -1.
int FindPwdSignature(char* out, const char* token, long long seconds);

// HMAC-SHA1 hex, keyed with the engine's signing key, of
// "md5\ntimestamp\nnonce\nmethodUrl/commName". 0, or -1 when the key is not
// set, an argument is null or the data is longer than 255 characters (a cut
// text would be signed wrong).
int GenV2AuthSignature(char* out, const char* md5, const char* timestamp, const char* nonce, const char* methodUrl,
                       const char* commName, QZWCOMMUNICATION* engine);

// The V2-signed form: the JSON body in buffer (CreateJSONRoot), then on the
// method's pool client Content-MD5 (Base64 of the body's MD5),
// Content-Length and X-Authorization "Timestamp=%s, Nonce=%s, AccessKey=%s,
// Signature=%s" with a fresh random nonce. 0, or -1 when the signing key or
// the access key is not set (checked before any request value is taken),
// the body cannot be built or the signature cannot be made.
int BuildV2SignedBody(char* buffer, CommMethod* method, QZWCOMMUNICATION* engine);
