// Reading the cloud's share records out of a share reply kept whole: one
// walk over a table of keys serves the intimate and the social forms, the
// single share and every list, each form naming which keys its entries
// give. Texts are cut to their fields; the '|'-joined period, permission
// and platform texts are split into at most QZW_SHARE_LIST_ITEMS items.
#pragma once
#include "engine/requests/sharing/cloud_share_records.h"

struct cJSON;
class QZWCOMMUNICATION;

// Keys a reply's entries give beyond those of their form.
enum CloudShareKeys : unsigned {
  kShareKeysDevice = 1u << 0,       // "deviceId", "subDevice"
  kShareKeysSharer = 1u << 1,       // "sharerUserName"
  kShareKeysOwner = 1u << 2,        // "ownerUserName"
  kShareKeysPaging = 1u << 3,       // "seqId"
  kShareKeysDeviceState = 1u << 4,  // "alias", "deviceType", "deviceMac" (intimate), the online state
  kShareKeysSocial = 1u << 5,       // the social form: shareData's social keys and the relay request
};

// Fills share from one entry (an object; anything else leaves it zeroed).
// The record is cleared first.
void CloudReadShareEntry(const cJSON* entry, unsigned keys, QZWShareInfo_s* share);
// Reads the entries of list (an array of objects; anything else is no
// entry) into at most capacity records: the number read.
int CloudReadShareList(const cJSON* list, unsigned keys, QZWShareInfo_s* shares, int capacity);

// The device's check of share entry index of a passthrough for a share,
// read from the reply's root group "shareIdCheckResult" (the comm core takes
// the inner reply from "result", so the checks sit beside it): "shareId",
// "subDevice" and "error_code" into check, which is cleared first. The OR
// of the reads, negative when the entry or one of its keys is missing; 0
// with nothing read for a null check.
int CloudReadShareCheck(QZWCOMMUNICATION* engine, int commId, int index, QZWShareItem_s* check);
