// The delivery areas an invoice or a delivery address is picked from: a
// three-level list of provinces, their cities and the cities' counties,
// read from a JSON file the shop's pages ship with.
//
// The file is an array of provinces, each an object with a text "name" and
// an array "city"; each city an object with a text "name" and an array
// "county" of texts. Names are cut to fit their 64-byte fields at the end
// of their last whole UTF-8 character, so a cut name stays readable text.
//
// Every level owns the level below it: destroying a province destroys its
// cities and their counties.
#pragma once
#include <stdint.h>

#include "vms-libs/util/qzarraylist.h"

// Bytes of an area's name field, terminator included.
#define IPC_RECEIPT_AREA_NAME_BYTES 64
// The largest areas file read; one of all the country's counties is far
// smaller, so a larger file is not an areas file.
#define IPC_RECEIPT_AREA_FILE_MAX_BYTES (8 * 1024 * 1024)

struct IPCAppCloudServiceReceiptProvince {
  struct IPCAppCloudServiceReceiptCity {
    struct IPCAppCloudServiceReceiptCounty {
      char name[IPC_RECEIPT_AREA_NAME_BYTES] = {};
    };
    char name[IPC_RECEIPT_AREA_NAME_BYTES] = {};
    QZArrayList<IPCAppCloudServiceReceiptCounty> counties;
  };
  char name[IPC_RECEIPT_AREA_NAME_BYTES] = {};
  QZArrayList<IPCAppCloudServiceReceiptCity> cities;
};

typedef QZArrayList<IPCAppCloudServiceReceiptProvince> IPCReceiptProvinceList;

// Reads the areas file at path into provinces, which is emptied first.
// 0 when every element was read. -1 when path or provinces is null, the
// file cannot be opened or read whole, is larger than
// IPC_RECEIPT_AREA_FILE_MAX_BYTES, is not JSON or is not an array; -1 too
// at the first element of the wrong shape, which ends the load: the
// provinces completed before it stay in the list, the one being read is
// dropped. An empty array gives an empty list and 0.
int32_t LoadReceiptAreaFile(const char* path, IPCReceiptProvinceList* provinces);
