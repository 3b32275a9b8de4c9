// Members of QZWCOMMUNICATION for value access, the reply store and the
// engine accessors. This file is included INSIDE the class body of
// QZWCOMMUNICATION (qzwcomm.h), after comm_value_access.h and
// comm_reply_store.h have been included at file scope; each member forwards
// to the operation of the same name in those headers.
// No include guard: it is meant for exactly that one place.

// ---- Tag builders ----
int GenTag(Tag* tag, const char* comm, const char* key, int instance) const {
  // The builders take their names from the outside in (comm, then key or group and subkey), while
  // the setters, getters and queries below take them from the inside out. All of them are const
  // char*, so names in the wrong order still compile and only show up as a failed lookup. These
  // members are const because building a Tag only reads the engine's schema.
  return CommGenTag(tag, comm, key, instance, this);
}
int GenGroupTag(Tag* tag, const char* comm, const char* group, const char* subkey, int instance) const {
  return CommGenGroupTag(tag, comm, group, subkey, instance, this);
}
// Two numbers are needed here because the entry is an array inside a group: instance picks the row
// and arrayIndex the element within it. Row 2, element 0 is therefore passed as 2, 0.
int GenGroupArrayTag(Tag* tag, const char* comm, const char* group, const char* subkey, int instance,
                     int arrayIndex) const {
  return CommGenGroupArrayTag(tag, comm, group, subkey, instance, arrayIndex, this);
}
// row and rowSuffix are neighbouring ints, so the compiler does not notice when they are swapped.
int GenRowTag(Tag* tag, const char* comm, const char* group, const char* subkey, int row, int rowSuffix) const {
  return CommGenRowTag(tag, comm, group, subkey, row, rowSuffix, this);
}

// ---- Setters ----
int SetValueInt(int commId, int value, const char* key, const char* comm) {
  // Check the result before setting the next value. When the value check refuses a value, the
  // earlier request values of the comm id are dropped too, so a caller that carries on builds a
  // request holding only what was set afterwards.
  return CommSetValueInt(commId, value, key, comm, this);
}
// Three ints stand in a row here: comm id, value, then instance. The value comes before its
// position, whereas in the getters the instance follows the output directly.
int SetValueIntAt(int commId, int value, int instance, const char* key, const char* comm) {
  return CommSetValueIntAt(commId, value, instance, key, comm, this);
}
int SetGroupValueInt(int commId, int value, const char* subkey, const char* group, const char* comm) {
  return CommSetGroupValueInt(commId, value, subkey, group, comm, this);
}
int SetGroupValueIntAt(int commId, int value, int instance, const char* subkey, const char* group,
                       const char* comm) {
  return CommSetGroupValueIntAt(commId, value, instance, subkey, group, comm, this);
}
// Row first, then element, in the same order as GenGroupArrayTag.
int SetGroupArrayValueInt(int commId, int value, int instance, int arrayIndex, const char* subkey,
                          const char* group, const char* comm) {
  return CommSetGroupArrayValueInt(commId, value, instance, arrayIndex, subkey, group, comm, this);
}
// value, key and comm share one type, so a text passed in the place of the key is looked up as a
// name instead of being stored.
int SetValueChar(int commId, const char* value, const char* key, const char* comm) {
  return CommSetValueChar(commId, value, key, comm, this);
}
int SetValueCharAt(int commId, const char* value, int instance, const char* key, const char* comm) {
  return CommSetValueCharAt(commId, value, instance, key, comm, this);
}
int SetGroupValueChar(int commId, const char* value, const char* subkey, const char* group, const char* comm) {
  return CommSetGroupValueChar(commId, value, subkey, group, comm, this);
}
int SetGroupValueCharAt(int commId, const char* value, int instance, const char* subkey, const char* group,
                        const char* comm) {
  return CommSetGroupValueCharAt(commId, value, instance, subkey, group, comm, this);
}
int SetGroupArrayValueChar(int commId, const char* value, int instance, int arrayIndex, const char* subkey,
                           const char* group, const char* comm) {
  return CommSetGroupArrayValueChar(commId, value, instance, arrayIndex, subkey, group, comm, this);
}
// Use the Long setters for numbers that may exceed 32 bits. Handing an int64_t to SetValueInt
// narrows it silently at the call: 5000000000 arrives as 705032704, and the value check then sees
// only that smaller number.
int SetValueLong(int commId, int64_t value, const char* key, const char* comm) {
  return CommSetValueLong(commId, value, key, comm, this);
}
int SetValueLongAt(int commId, int64_t value, int instance, const char* key, const char* comm) {
  return CommSetValueLongAt(commId, value, instance, key, comm, this);
}
int SetGroupValueLong(int commId, int64_t value, const char* subkey, const char* group, const char* comm) {
  return CommSetGroupValueLong(commId, value, subkey, group, comm, this);
}
int SetGroupValueLongAt(int commId, int64_t value, int instance, const char* subkey, const char* group,
                        const char* comm) {
  return CommSetGroupValueLongAt(commId, value, instance, subkey, group, comm, this);
}
int SetGroupArrayValueLong(int commId, int64_t value, int instance, int arrayIndex, const char* subkey,
                           const char* group, const char* comm) {
  return CommSetGroupArrayValueLong(commId, value, instance, arrayIndex, subkey, group, comm, this);
}

// ---- Getters ----
int GetValueInt(int* out, const char* key, int commId, const char* comm) {
  // Taking a value removes it from the reply page, which is why the getters are not const; a
  // caller that needs the number twice must keep it. As the output is untouched when nothing is
  // found, it can be preset with a default before the call. The int pointer is passed on as an
  // int32_t pointer, which compiles only where the two are the same type.
  return CommGetValueInt(out, key, commId, comm, this);
}
int GetValueIntAt(int* out, int instance, const char* key, int commId, const char* comm) {
  return CommGetValueIntAt(out, instance, key, commId, comm, this);
}
int GetGroupValueInt(int* out, const char* subkey, const char* group, int commId, const char* comm) {
  return CommGetGroupValueInt(out, subkey, group, commId, comm, this);
}
int GetGroupValueIntAt(int* out, int instance, const char* subkey, const char* group, int commId,
                       const char* comm) {
  return CommGetGroupValueIntAt(out, instance, subkey, group, commId, comm, this);
}
// The output comes first, followed by the position from row to element, then the names from subkey
// outwards.
int GetGroupArrayValueInt(int* out, int instance, int arrayIndex, const char* subkey, const char* group,
                          int commId, const char* comm) {
  return CommGetGroupArrayValueInt(out, instance, arrayIndex, subkey, group, commId, comm, this);
}
int GetValueLong(int64_t* out, const char* key, int commId, const char* comm) {
  return CommGetValueLong(out, key, commId, comm, this);
}
int GetValueLongAt(int64_t* out, int instance, const char* key, int commId, const char* comm) {
  return CommGetValueLongAt(out, instance, key, commId, comm, this);
}
int GetGroupValueLong(int64_t* out, const char* subkey, const char* group, int commId, const char* comm) {
  return CommGetGroupValueLong(out, subkey, group, commId, comm, this);
}
int GetGroupValueLongAt(int64_t* out, int instance, const char* subkey, const char* group, int commId,
                        const char* comm) {
  return CommGetGroupValueLongAt(out, instance, subkey, group, commId, comm, this);
}
int GetGroupArrayValueLong(int64_t* out, int instance, int arrayIndex, const char* subkey, const char* group,
                           int commId, const char* comm) {
  return CommGetGroupArrayValueLong(out, instance, arrayIndex, subkey, group, commId, comm, this);
}
// The buffer must fit the entry, not the text expected in the reply: an entry with a longest
// length of 64 needs 65 bytes, and one without a finite bound needs COMM_GET_CHAR_DEFAULT_SIZE.
// Raising a length in the schema therefore means enlarging the buffers of its callers as well.
int GetValueChar(char* buffer, const char* key, int commId, const char* comm) {
  return CommGetValueChar(buffer, key, commId, comm, this);
}
int GetValueCharAt(char* buffer, int instance, const char* key, int commId, const char* comm) {
  return CommGetValueCharAt(buffer, instance, key, commId, comm, this);
}
int GetGroupValueChar(char* buffer, const char* subkey, const char* group, int commId, const char* comm) {
  return CommGetGroupValueChar(buffer, subkey, group, commId, comm, this);
}
int GetGroupValueCharAt(char* buffer, int instance, const char* subkey, const char* group, int commId,
                        const char* comm) {
  return CommGetGroupValueCharAt(buffer, instance, subkey, group, commId, comm, this);
}
int GetGroupArrayValueChar(char* buffer, int instance, int arrayIndex, const char* subkey, const char* group,
                           int commId, const char* comm) {
  return CommGetGroupArrayValueChar(buffer, instance, arrayIndex, subkey, group, commId, comm, this);
}
// Spares the caller the sizing that the char getters demand, because the string manages its own
// storage.
int GetValueString(std::string* out, const char* key, int commId, const char* comm) {
  return CommGetValueString(out, key, commId, comm, this);
}
int GetValueStringAt(std::string* out, int instance, const char* key, int commId, const char* comm) {
  return CommGetValueStringAt(out, instance, key, commId, comm, this);
}
// Strings have no group getter without an instance; pass -1 to read a single group value.
int GetGroupValueStringAt(std::string* out, int instance, const char* subkey, const char* group, int commId,
                          const char* comm) {
  return CommGetGroupValueStringAt(out, instance, subkey, group, commId, comm, this);
}
// Bytes are offered for group values only, and the output is a single uint8_t, not a buffer.
int GetGroupValueByte(uint8_t* out, const char* subkey, const char* group, int commId, const char* comm) {
  return CommGetGroupValueByte(out, subkey, group, commId, comm, this);
}
int GetGroupValueByteAt(uint8_t* out, int instance, const char* subkey, const char* group, int commId,
                        const char* comm) {
  return CommGetGroupValueByteAt(out, instance, subkey, group, commId, comm, this);
}

// ---- Queries ----
int GetValueCount(const char* key, int commId, const char* comm) {
  // Counting leaves the values in place, but the getters lower the count as they take them. Read
  // it once before a loop: with three rows and the count queried again on each pass, the limit
  // goes 3, 2, 1, so the loop ends after two rows and leaves the third behind.
  return CommGetValueCount(key, commId, comm, this);
}
int GetGroupValueCount(const char* subkey, const char* group, int commId, const char* comm) {
  return CommGetGroupValueCount(subkey, group, commId, comm, this);
}
// Here -1 does not name a single value as it does elsewhere: it counts across all rows, giving the
// same number as GetGroupValueCount.
int GetGroupValueCountAt(int instance, const char* subkey, const char* group, int commId, const char* comm) {
  return CommGetGroupValueCountAt(instance, subkey, group, commId, comm, this);
}
// The answer is looked up among the values still on the reply page, so ask before a getter takes
// the value of that row.
int GetInstanceSuffix(int* out, int instance, const char* subkey, const char* group, int commId,
                      const char* comm) {
  return CommGetInstanceSuffix(out, instance, subkey, group, commId, comm, this);
}
int GetSubkeyInstanceIdx(int* out, int instance, int subInstance, const char* subkey, const char* group,
                         int commId, const char* comm) {
  return CommGetSubkeyInstanceIdx(out, instance, subInstance, subkey, group, commId, comm, this);
}
// Looks at the request page, so it counts what the setters stored and is not affected by getters.
// Values dropped after a failed check no longer count.
int CountRequestGroupValues(const char* subkey, const char* group, int commId, const char* comm) {
  return CommCountRequestGroupValues(subkey, group, commId, comm, this);
}
// out holds capacity numbers (the body writer passes QZWCOMM_MAX_INSTANCES).
int GetRequestGroupInstances(int* count, int* out, const char* subkey, const char* group, int commId,
                             const char* comm, int capacity = QZWCOMM_MAX_INSTANCES) {
  // capacity is last in the member so that it can have a default, but third in the operation. A
  // caller with a shorter array must pass its real length, for example 4 for int[4], or the
  // default permits writes past its end. The numbers come in page order, so do not rely on them
  // ascending.
  return CommGetRequestGroupInstances(count, out, capacity, subkey, group, commId, comm, this);
}
// Schema queries need no comm id, since they describe entries and not the values of one request.
int GetDisplayName(char* out, const char* subkey, const char* group, const char* comm) const {
  return CommGetDisplayName(out, subkey, group, comm, this);
}
// n selects one of 14 names, 0 to 13. The buffer size differs from GetDisplayName:
// COMM_VALUE_DISPLAY_NAME_SIZE here, COMM_DISPLAY_NAME_SIZE there.
int GetDisplayNameAt(char* out, int n, const char* subkey, const char* group, const char* comm) const {
  return CommGetDisplayNameAt(out, n, subkey, group, comm, this);
}
int GetMaximumForEntry(int* out, const char* subkey, const char* group, const char* comm) const {
  return CommGetMaximumForEntry(out, subkey, group, comm, this);
}
// A result of 0 does not prove that an entry was found: a tag that is out of range also gives 0,
// with *out set to null. Test the pointer before using it.
int GetEntryByTag(const CommEntry** out, const Tag* tag) const { return CommGetEntryByTag(out, tag, this); }

// ---- Reply store ----
int StoreReplyGroup(int commId, const char* groupName, const char* commName, const cJSON* json) {
  return CommStoreReplyGroup(commId, groupName, commName, json, this);
}
// This member and StoreReplyValue take a ready Tag, while StoreReplyGroup takes the names.
int StoreReplyItem(int commId, const Tag* tag, const cJSON* json) {
  return CommStoreReplyItem(commId, tag, json, this);
}
int StoreReplyValue(int commId, const Tag* tag, const cJSON* json) {
  return CommStoreReplyValue(commId, tag, json, this);
}

// ---- Engine accessors ----
CommConfig* GetCommConfig() const { return CommGetCommConfig(this); }
// No size is passed to the copying accessors, so the buffer has to match the whole engine field,
// however short the current text is.
int GetHost(char* out) const { return CommGetHost(out, this); }
int GetUserName(char* out) const { return CommGetUserName(out, this); }
// The copy is plain text and the masking of logged entries does not extend to it, so keep it out
// of log lines.
int GetPassword(char* out) const { return CommGetPassword(out, this); }
int GetToken(char* out) const { return CommGetToken(out, this); }
int GetCsrfToken(char* out) const { return CommGetCsrfToken(out, this); }
// Hands out a writable pointer where GetHost makes a copy, hence not const.
char* GetHostBuffer() { return CommGetHostBuffer(this); }
int GetPort() const { return CommGetPort(this); }
// Takes the bytes as they are and does not parse digits: a token text starting with "1000" gives
// 808464433 on a little-endian machine, not 1000.
int GetTokenNumber() const { return CommGetTokenNumber(this); }
// const covers the engine only; the queue behind the returned pointer can still be changed.
RecordQueue* GetOutQueue() const { return CommGetOutQueue(this); }
// The result is 0 in every case, so it does not tell whether a login has failed; only the numbers
// carry information.
int GetLoginFailInfo(int* code, int* time, int* maxTime) const {
  return CommGetLoginFailInfo(code, time, maxTime, this);
}
