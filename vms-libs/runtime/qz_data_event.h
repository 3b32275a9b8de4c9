// Usage-statistics events: the finished record that is cached and uploaded,
// the phase of a begun event, and their JSON forms (cJSON).
//
// Texts are 8-bit strings. Records are plain values: they are copied into
// queues, arrays and database rows freely.
#pragma once
#include <stdint.h>

#include <map>
#include <string>

struct cJSON;

// Option and extra maps: text keys to text values, in key order.
typedef std::map<std::string, std::string> QZDataOptionMap;

class QZDataEvent {
 public:
  QZDataEvent() = default;
  explicit QZDataEvent(const std::string& eventName) : name(eventName) {}
  QZDataEvent(const QZDataEvent&) = default;
  QZDataEvent& operator=(const QZDataEvent&) = default;

  // A new cJSON object; the caller deletes it (cJSON_Delete).
  virtual cJSON* ToJson() const = 0;
  // Copies every field into other when it has the same dynamic type; false
  // (nothing copied) for another type or null.
  virtual bool CopyTo(QZDataEvent* other) const = 0;
  virtual bool Equals(const QZDataEvent* other) const = 0;
  virtual ~QZDataEvent() = default;

  std::string name;
};

bool operator!=(const QZDataEvent& a, const QZDataEvent& b);
// Orders events by the text order of their names.
bool operator<(const QZDataEvent& a, const QZDataEvent& b);

// The unit that is cached and uploaded. Its event name (`eid`) is the
// base's name.
class QZDataEventRecord : public QZDataEvent {
 public:
  QZDataEventRecord() = default;
  // Takes the texts, the module's current page-visit id and the time now;
  // usi is the MD5 hex of the user name (null counts as empty). A non-empty
  // option map becomes ep, the unformatted JSON object of its pairs.
  QZDataEventRecord(const char* eventName, const char* userName, const char* eventClass,
                    const char* contextPath, const QZDataOptionMap& options, int32_t sequence);
  QZDataEventRecord(const QZDataEventRecord&) = default;
  QZDataEventRecord& operator=(const QZDataEventRecord&) = default;

  // {"eid","usi","ct","dty", "path" when set, "pvi" when set, "ep" (parsed)
  // when set}.
  cJSON* ToJson() const override;
  bool CopyTo(QZDataEvent* other) const override;
  // Same type, name, ct and sequenceId.
  bool Equals(const QZDataEvent* other) const override;

  // The cache's row key: "%u:%s-%llu" of sequenceId, eid and ct.
  std::string CacheId() const;

  std::string usi;
  std::string ep;
  uint64_t ct = 0;
  std::string path;
  std::string pvi;
  std::string dty;
  int32_t sequenceId = 0;
};

// A step of a begun event; its name (`sn`) is the base's name.
class QZDataEventPhase : public QZDataEvent {
 public:
  QZDataEventPhase() = default;
  QZDataEventPhase(const char* phaseName, int64_t duration, int32_t result, const char* clipText,
                   const QZDataOptionMap* extraPairs);

  // {"sn","dt","ec", "clip" when set, then each extra pair as a string}.
  cJSON* ToJson() const override;
  bool CopyTo(QZDataEvent* other) const override;
  // Same type and name.
  bool Equals(const QZDataEvent* other) const override;

  int64_t dt = 0;
  int32_t ec = 0;
  std::string clip;
  QZDataOptionMap extra;
};

// The unformatted JSON object of the map's pairs (values as strings).
std::string QZDataOptionMapToJson(const QZDataOptionMap& options);
