// The one walk over the cloud-order class's reply fields.
#include "engine/requests/cloud_services/cloud_order_fields.h"

#include <stdlib.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_services/qzwcommhlcloudorder.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Reads reply values into a record as a table of fields directs. CloudOrderReadFields filters each
// entry by its reply and shop bits, finds its place by offset and reads it by kind. Each read
// takes the element getter when at.item is 0 or more, else the row getter. The record must be of
// the type the offsets were taken from.
int ReadString(const CloudOrderValueAt& at, const char* key, std::string* out) {
  if (at.item >= 0) return at.engine->GetGroupArrayValueString(out, at.row, at.item, key, at.group, at.commId, at.comm);
  return at.engine->GetGroupValueStringAt(out, at.row, key, at.group, at.commId, at.comm);
}

}  // namespace

int CloudOrderShopOf(int productType) {
  return productType == QZW_PRODUCT_WINDOW ? ORDER_SHOP_WINDOW : ORDER_SHOP_OTHER;
}

int CloudOrderReadText(const CloudOrderValueAt& at, const char* key, char* out, size_t size) {
  std::string text;
  if (ReadString(at, key, &text) != 0) return -1;
  UtilCopyText(out, size, text.c_str());
  return 0;
}

int CloudOrderReadInt(const CloudOrderValueAt& at, const char* key, int32_t* out) {
  int r = at.item >= 0 ? at.engine->GetGroupArrayValueInt(out, at.row, at.item, key, at.group, at.commId, at.comm)
                       : at.engine->GetGroupValueIntAt(out, at.row, key, at.group, at.commId, at.comm);
  // Failures become exactly -1, so the OR in CloudOrderReadFields stays 0 or -1 whatever code the
  // engine gave.
  return r == 0 ? 0 : -1;
}

int CloudOrderReadFields(const CloudOrderValueAt& at, const CloudOrderField* fields, size_t n, int reply, int shop,
                         void* record) {
  int r = 0;
  for (size_t i = 0; i < n; ++i) {
    const CloudOrderField& f = fields[i];
    // A skipped field does not count as missing: shops 1 against shop 2 gives 0 and skips, shops 3
    // meets either.
    if ((f.replies & reply) == 0 || (f.shops & shop) == 0) continue;
    char* field = static_cast<char*>(record) + f.offset;
    if (f.kind == ORDER_VALUE_INT) {
      r |= CloudOrderReadInt(at, f.key, reinterpret_cast<int32_t*>(field));
      continue;
    }
    if (f.kind == ORDER_VALUE_TEXT) {
      r |= CloudOrderReadText(at, f.key, field, f.size);
      continue;
    }
    std::string text;
    // A missing value leaves its field as the caller set it, and the walk goes on.
    if (ReadString(at, f.key, &text) != 0) {
      r = -1;
    } else if (f.kind == ORDER_VALUE_STAMP) {
      *reinterpret_cast<int64_t*>(field) = strtoll(text.c_str(), nullptr, 10);
    } else {
      *reinterpret_cast<double*>(field) = strtod(text.c_str(), nullptr);
    }
  }
  return r;
}
