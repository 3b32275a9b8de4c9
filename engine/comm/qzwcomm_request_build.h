// The request-building steps that the method state machine runs in its
// create state, gathered in one seam: the URL and protocol headers of an
// HTTP method, its body by form (V2-signed, empty, query string, JSON), the
// JSON text of a TCP or ring method, and the size and MD5 of a file upload.
// All write into the engine's url and buffer fields; 0 or -1.
#pragma once
#include <stddef.h>

class QZWCOMMUNICATION;
struct CommMethod;

// The engine's url and the protocol headers on the method's pool client.
// -1 when the URL does not fit its field (a cut token is never sent).
int CommRequestBuildUrl(QZWCOMMUNICATION* engine, CommMethod* method);
// The body of an HTTP command in the engine's buffer (empty for
// "/factory_default" and query-string methods; the query string then goes
// onto the URL).
int CommRequestBuildHttpBody(QZWCOMMUNICATION* engine, CommMethod* method);
// The JSON text of a command in the engine's buffer.
int CommRequestBuildJson(QZWCOMMUNICATION* engine, CommMethod* method);
// Takes the request values "filesize" and "filemd5" of the method's first
// comm out of the request page (0 and empty when absent).
void CommRequestTakeFileInfo(QZWCOMMUNICATION* engine, CommMethod* method, int* sizeOut, char* md5Out,
                             size_t md5Size);
