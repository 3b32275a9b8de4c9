// The reply fields of the cloud-order class said as data: a field's key,
// how its value is read (a text cut to its field, a number, a time or a
// price given as text), where it lies in its record, and which replies and
// shops hold it. One walk reads a list of them from a single group, from
// row row of a group, or from element item of row row (a line of a listed
// order).
#pragma once
#include <stddef.h>
#include <stdint.h>

class QZWCOMMUNICATION;

enum CloudOrderValueKind { ORDER_VALUE_TEXT, ORDER_VALUE_INT, ORDER_VALUE_STAMP, ORDER_VALUE_PRICE };
// Which shops' replies hold a field.
enum CloudOrderShops { ORDER_SHOP_WINDOW = 1, ORDER_SHOP_OTHER = 2, ORDER_SHOP_ANY = 3 };

struct CloudOrderField {
  const char* key;
  CloudOrderValueKind kind;
  size_t offset;
  size_t size;  // of a text field
  int replies;  // bits of the replies that read it (the reader's own enumeration)
  int shops;    // CloudOrderShops bits
};

#define CLOUD_ORDER_FIELD(type, key, kind, replies, shops) \
  { #key, kind, offsetof(type, key), sizeof(type::key), replies, shops }

// Where the values are read.
struct CloudOrderValueAt {
  QZWCOMMUNICATION* engine;
  int commId;
  const char* comm;
  const char* group;
  int row;   // -1 for a single group
  int item;  // -1 unless an element within row row
};

// The shop bits of a product type.
int CloudOrderShopOf(int productType);
int CloudOrderReadText(const CloudOrderValueAt& at, const char* key, char* out, size_t size);
int CloudOrderReadInt(const CloudOrderValueAt& at, const char* key, int32_t* out);
// Every field whose replies and shops bits meet reply and shop into record:
// 0, or -1 when one was absent (the others are still read).
int CloudOrderReadFields(const CloudOrderValueAt& at, const CloudOrderField* fields, size_t n, int reply, int shop,
                         void* record);

template <size_t N>
int CloudOrderReadList(const CloudOrderValueAt& at, const CloudOrderField (&fields)[N], int reply, int shop,
                       void* record) {
  return CloudOrderReadFields(at, fields, N, reply, shop, record);
}
