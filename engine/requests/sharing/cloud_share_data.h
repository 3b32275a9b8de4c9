// The intimate share's "shareData" entry as the share requests send it:
// the version, name, group id and type of the request record and its
// period and permission items each joined with '|'. The classic share
// request of the cloud object and the group share request of the
// cloud-service object both send it, as row i of their "shareData" group
// (entry i belongs to the device or share entry i beside it).
#pragma once
#include <stddef.h>

#include "engine/requests/sharing/cloud_share_records.h"

class CloudSetterResult;
class QZWCOMMUNICATION;

// Sets row row of group "shareData" of comm on comm id id from share (at
// most the QZW_SHARE_LIST_ITEMS items a record holds of each list). A join
// that does not fit its field adds -1: a cut join would share other
// periods or rights than asked.
void CloudShareSetData(QZWCOMMUNICATION* engine, int id, int row, const QZWShareInfo_s& share, const char* comm,
                       CloudSetterResult* result);

// True when every text the share requests send of share ends within its
// field; a text that fills its field is not a text, and sending it would
// read past the field.
bool CloudShareTextsEnded(const QZWShareInfo_s& share);

// True when text ends within size bytes.
bool CloudShareTextEnded(const char* text, size_t size);
