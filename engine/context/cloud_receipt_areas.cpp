// Reading the delivery areas file (cloud_receipt_areas.h).
#include "engine/context/cloud_receipt_areas.h"

#include <stdio.h>

#include <cjson/cJSON.h>

#include <new>
#include <string>

#include "engine/context/ipc_app_context.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

typedef IPCAppCloudServiceReceiptProvince Province;
typedef Province::IPCAppCloudServiceReceiptCity City;
typedef City::IPCAppCloudServiceReceiptCounty County;

// The whole file into text; false when it cannot be opened, fails to read
// or is larger than the areas file can be.
bool ReadAreaFile(const char* path, std::string* text) {
  FILE* f = fopen(path, "rb");
  if (f == nullptr) return false;
  char chunk[4096];
  size_t n = 0;
  bool fits = true;
  while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) {
    if (text->size() + n > IPC_RECEIPT_AREA_FILE_MAX_BYTES) {
      fits = false;
      break;
    }
    text->append(chunk, n);
  }
  bool whole = fits && feof(f) != 0 && ferror(f) == 0;
  fclose(f);
  return whole;
}

// An area object's name and the array of its next level, when it has the
// shape the file gives every area: an object with a text "name" and an
// array under childKey.
bool AreaShape(const cJSON* item, const char* childKey, const char** name, const cJSON** children) {
  if (!cJSON_IsObject(item)) return false;
  const cJSON* nameItem = cJSON_GetObjectItemCaseSensitive(item, "name");
  const cJSON* childItem = cJSON_GetObjectItemCaseSensitive(item, childKey);
  if (!cJSON_IsString(nameItem) || !cJSON_IsArray(childItem)) return false;
  *name = nameItem->valuestring;
  *children = childItem;
  return true;
}

// A list with room for n items; an empty one stays unallocated, which
// every list operation takes as empty.
template <class T>
bool SizeList(int32_t n, QZArrayList<T>* list) {
  return n == 0 || list->ReInit(n) == 0;
}

// One city with its counties into city; false at the first element of the
// wrong shape.
bool ReadCity(const cJSON* item, City* city) {
  const char* name = nullptr;
  const cJSON* counties = nullptr;
  if (!AreaShape(item, "county", &name, &counties)) return false;
  UtilCopyText(city->name, sizeof(city->name), name);
  if (!SizeList(cJSON_GetArraySize(counties), &city->counties)) return false;
  const cJSON* countyItem = nullptr;
  cJSON_ArrayForEach(countyItem, counties) {
    if (!cJSON_IsString(countyItem)) return false;
    County* county = new (std::nothrow) County();
    if (county == nullptr) return false;
    UtilCopyText(county->name, sizeof(county->name), countyItem->valuestring);
    if (city->counties.Append(county) != 0) {
      delete county;
      return false;
    }
  }
  return true;
}

// One province with its cities into province; false as ReadCity.
bool ReadProvince(const cJSON* item, Province* province) {
  const char* name = nullptr;
  const cJSON* cities = nullptr;
  if (!AreaShape(item, "city", &name, &cities)) return false;
  UtilCopyText(province->name, sizeof(province->name), name);
  if (!SizeList(cJSON_GetArraySize(cities), &province->cities)) return false;
  const cJSON* cityItem = nullptr;
  cJSON_ArrayForEach(cityItem, cities) {
    City* city = new (std::nothrow) City();
    if (city == nullptr) return false;
    if (!ReadCity(cityItem, city) || province->cities.Append(city) != 0) {
      delete city;
      return false;
    }
  }
  return true;
}

}  // namespace

int32_t LoadReceiptAreaFile(const char* path, IPCReceiptProvinceList* provinces) {
  if (path == nullptr || provinces == nullptr) return -1;
  std::string text;
  if (!ReadAreaFile(path, &text)) return -1;
  cJSON* root = cJSON_ParseWithLength(text.data(), text.size());
  if (root == nullptr) return -1;
  if (!cJSON_IsArray(root)) {
    cJSON_Delete(root);
    return -1;
  }
  // The list is made anew for this file: what an earlier load left goes.
  // An empty file of areas leaves it empty (Init refuses a size of 0).
  int32_t n = cJSON_GetArraySize(root);
  provinces->Release(true);
  if (n > 0 && provinces->ReInit(n) != 0) {
    cJSON_Delete(root);
    return -1;
  }
  int32_t result = 0;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, root) {
    // A province joins the list only once all of its cities are read.
    Province* province = new (std::nothrow) Province();
    if (province == nullptr || !ReadProvince(item, province) || provinces->Append(province) != 0) {
      delete province;
      result = -1;
      break;
    }
  }
  cJSON_Delete(root);
  return result;
}

int32_t IPCAPPCONTEXT::LoadReceiptAreas(const char* path, IPCReceiptProvinceList* provinces) {
  return LoadReceiptAreaFile(path, provinces);
}
